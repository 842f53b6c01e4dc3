#pragma once

// The controller and its start-up on doubles: the virtual clock, preferences in a temporary
// folder, the controller's workers and platform services, a key store on a fake Secret Service,
// and one model that is on disk and loads. Fixtures derive from it and add the start-up windows
// they test with.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/keys/APIKeyStore.h"
#include "DictationKit/Dispatch.h"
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
#include "tests/support/FakeTranscriber.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

struct StartupDoubles {
    // The model the preferences name by default, ready on disk.
    inline static const std::string model = "ggml-base.en.bin";
    // The key store's service (the application's id).
    inline static const std::string service = "app.talvex.Talvex";

    StartupDoubles() {
        prefs = std::make_unique<PreferenceStore>(dir.path() / "preferences.json");
        registerDefaultPreferences(*prefs);
        onDevice->answer = OnDeviceAvailability::unsupported;
        models->complete[model] = true;
        loader->add("/models/" + model, transcriber);
    }

    // The controller, its key store and its start-up on these doubles, from the current
    // preferences, with `startupWindows` for the windows the start-up opens.
    void make(std::shared_ptr<StartupWindows> startupWindows) {
        app = DictationController::create({main, *prefs, hotkey, writeHotkey, recorder,
                                           whisperQueue, preview, paster, permissions, workspace,
                                           sounds, appWindows, keyCache, onDevice, providers});
        keys = APIKeyStore::make({secrets, service, &main, &inlineQueue, &inlineQueue});
        startup = Startup::create(
            {app, keys, application, wake, std::move(startupWindows), models, loader, inlineQueue});
    }

    // Runs the main queue and the whisper queue (and `eachRound`, for instance Qt's events)
    // until nothing is left.
    void settle(const std::function<void()>& eachRound = {}) {
        for (int i = 0; i < 10; ++i) {
            main.runUntilIdle();
            whisperQueue->runAll();
            if (eachRound) {
                eachRound();
            }
        }
        main.runUntilIdle();
    }

    // Onboarding finished in an earlier run.
    void onboarded() {
        prefs->setBoolean(PrefKey::onboardingAPIKeyDone, true);
        prefs->setBoolean(PrefKey::onboardingHotkeysDone, true);
    }

    TempDir dir;
    ManualMainQueue main;
    InlineQueue inlineQueue;
    std::unique_ptr<PreferenceStore> prefs;
    LogCapture logs;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    FakeKeyboardTaps hotkeyTaps;
    FakeKeyboardTaps writeTaps;
    std::shared_ptr<Hotkey> hotkey = std::make_shared<Hotkey>(61, hotkeyTaps, main);
    std::shared_ptr<Hotkey> writeHotkey = std::make_shared<Hotkey>(54, writeTaps, main);
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<ManualQueue> whisperQueue = std::make_shared<ManualQueue>("whisper");
    std::shared_ptr<FakeLivePreview> preview = std::make_shared<FakeLivePreview>();
    std::shared_ptr<FakePaster> paster = std::make_shared<FakePaster>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeSystemSounds> sounds = std::make_shared<FakeSystemSounds>();
    std::shared_ptr<FakeAppWindows> appWindows = std::make_shared<FakeAppWindows>();
    std::shared_ptr<FakeAPIKeyCache> keyCache = std::make_shared<FakeAPIKeyCache>();
    std::shared_ptr<FakeOnDeviceService> onDevice =
        std::make_shared<FakeOnDeviceService>(main.clock());
    std::shared_ptr<FakeCleanupProviders> providers = std::make_shared<FakeCleanupProviders>();
    std::shared_ptr<FakeTranscriber> transcriber = std::make_shared<FakeTranscriber>();
    std::shared_ptr<FakeThisApplication> application = std::make_shared<FakeThisApplication>();
    std::shared_ptr<FakeSystemWake> wake = std::make_shared<FakeSystemWake>();
    std::shared_ptr<FakeModelSource> models = std::make_shared<FakeModelSource>();
    std::shared_ptr<FakeTranscriberLoader> loader = std::make_shared<FakeTranscriberLoader>();
    std::shared_ptr<APIKeyStore> keys;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<Startup> startup;
};
