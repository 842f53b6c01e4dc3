// The start-up with the real model store, a local HTTP server serving a generated whisper.cpp
// model, and the real transcriber: the first launch downloads, verifies, stamps and loads the
// model; the next launch loads it without hashing or downloading.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/app/StoreModelSource.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/speech/ModelStore.h"
#include "Dictation/speech/StoredModelPreferences.h"
#include "Dictation/speech/Whisper.h"
#include "tests/support/FakeAPIKeyCache.h"
#include "tests/support/FakeAppWindows.h"
#include "tests/support/FakeCleanupProviders.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakeLivePreview.h"
#include "tests/support/FakeOnDeviceService.h"
#include "tests/support/FakePaster.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/FakeRecorder.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeStartupServices.h"
#include "tests/support/FakeSystemSounds.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"

namespace {

using Lines = std::vector<std::string>;

const std::string modelId = "ggml-test.bin";

// One run of the application: a controller and its start-up over the shared preferences and
// models folder.
struct AppRun {
    AppRun(PreferenceStore& prefs, ModelStore::Config config, MainQueue& main)
        : store(std::move(config), storedPrefs(prefs), main.clock()) {
        app = DictationController::create(
            {main, prefs, hotkey(main), hotkey(main), std::make_shared<FakeRecorder>(),
             whisperQueue, std::make_shared<FakeLivePreview>(), std::make_shared<FakePaster>(),
             std::make_shared<FakePermissions>(), std::make_shared<FakeWorkspace>(),
             std::make_shared<FakeSystemSounds>(), std::make_shared<FakeAppWindows>(),
             std::make_shared<FakeAPIKeyCache>(), onDevice(main),
             std::make_shared<FakeCleanupProviders>()});
        keys =
            APIKeyStore::make({std::make_shared<FakeSecretStore>(), "", &main, &inline_, &inline_});
        startup = Startup::create(
            {app, keys, std::make_shared<FakeThisApplication>(), std::make_shared<FakeSystemWake>(),
             std::make_shared<FakeStartupWindows>(), std::make_shared<StoreModelSource>(store),
             std::make_shared<WhisperLoader>(SpeechThreads::Counts{2, 1}), inline_});
        trace =
            app->status.subscribe([this](const Status& s) { statuses.push_back(statusText(s)); });
    }
    ~AppRun() {
        startup.reset();
        app.reset();
    }

    ModelPreferences& storedPrefs(PreferenceStore& prefs) {
        modelPrefs = std::make_unique<StoredModelPreferences>(prefs);
        return *modelPrefs;
    }
    std::shared_ptr<Hotkey> hotkey(MainQueue& main) {
        taps.push_back(std::make_unique<FakeKeyboardTaps>());
        return std::make_shared<Hotkey>(61, *taps.back(), main);
    }
    std::shared_ptr<OnDeviceService> onDevice(MainQueue&) {
        return std::make_shared<NoOnDeviceService>();
    }

    InlineQueue inline_;
    std::vector<std::unique_ptr<FakeKeyboardTaps>> taps;
    std::unique_ptr<StoredModelPreferences> modelPrefs;
    std::shared_ptr<TaskQueue> whisperQueue = std::make_shared<SerialQueue>("whisper");
    ModelStore store;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<APIKeyStore> keys;
    std::shared_ptr<Startup> startup;
    Lines statuses;
    Observable<Status>::Subscription trace;
};

bool settled(const DictationController& app) {
    const std::string s = statusText(app.status.get());
    return s == "Ready" || s == "Model load failed" || s == "Model download failed";
}

TEST(StartupModel, FirstLaunchDownloadsVerifiesStampsAndLoadsThenTheNextLoadsWithoutHashing) {
    TempDir dir;
    const auto served = dir.path() / "served" / modelId;
    std::filesystem::create_directories(served.parent_path());
    WhisperTestModel::write(served, WhisperTestModel::Options{});
    const std::string digest = ModelStore::sha256Hex(served);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(served));

    MockHttpServer server;
    server.script("/" + modelId, {{"body_file", served.string()}});
    ModelStore::Config config;
    config.catalogue = {WhisperModel{modelId, "Test", digest, size}};
    config.baseURL = server.base() + "/";
    config.folder = dir.path() / "models";

    PreferenceStore prefs(dir.path() / "preferences.json");
    registerDefaultPreferences(prefs);
    prefs.setString(PrefKey::cleanupEngine, "off");
    prefs.setBoolean(PrefKey::onboardingAPIKeyDone, true);
    prefs.setBoolean(PrefKey::onboardingHotkeysDone, true);
    ManualMainQueue main;
    LogCapture logs;

    {
        AppRun first(prefs, config, main);
        first.startup->launch();
        ASSERT_TRUE(main.pumpUntil([&] { return settled(*first.app); }, 60'000));
        EXPECT_EQ(statusText(first.app->status.get()), "Ready");
        ASSERT_NE(first.app->whisper, nullptr);
        EXPECT_EQ(first.statuses.front(), "Downloading model\u2026");
        EXPECT_EQ(first.statuses.back(), "Ready");
        EXPECT_NE(std::find(first.statuses.begin(), first.statuses.end(), "Loading model\u2026"),
                  first.statuses.end());
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_TRUE(logs.contains("model " + modelId + " downloaded, sha256 verified"));
        EXPECT_TRUE(logs.contains("model " + modelId + " load ok in "));
        EXPECT_TRUE(logs.contains("speech device: cpu, 2 threads (live preview 1)"));
        EXPECT_TRUE(std::filesystem::exists(config.folder / modelId));
        EXPECT_TRUE(first.store.stamps().contains(modelId));
    }

    logs.clear();
    {
        AppRun second(prefs, config, main);
        second.startup->launch();
        ASSERT_TRUE(main.pumpUntil([&] { return settled(*second.app); }, 60'000));
        EXPECT_EQ(statusText(second.app->status.get()), "Ready");
        EXPECT_NE(second.app->whisper, nullptr);
        EXPECT_EQ(second.statuses, (Lines{"Loading model\u2026", "Ready"}));
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(logs.contains("sha256"));
        EXPECT_TRUE(logs.contains("model " + modelId + " load ok in "));
    }
}

}  // namespace
