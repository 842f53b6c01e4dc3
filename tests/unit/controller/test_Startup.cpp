// Start-up, model loading and engine changes on the virtual clock, with doubles for the
// controller's workers, the platform, the windows and the model files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/base/BuildInfo.h"
#include "DictationKit/Disclosure.h"
#include "tests/support/StartupDoubles.h"

namespace {

using Lines = std::vector<std::string>;
using Kind = ModelSource::Verification::Kind;

const std::string hotkeyOff = "Hotkey off: needs Accessibility";

class StartupTest : public ::testing::Test, protected StartupDoubles {
  protected:
    void TearDown() override {
        whisperQueue->runAll();
        main.runUntilIdle();
    }

    // Creates the controller and the start-up from the current preferences.
    void make() {
        StartupDoubles::make(startupWindows);
        statuses.clear();
        statusTrace =
            app->status.subscribe([this](const std::string& s) { statuses.push_back(s); });
    }
    void storeKey(const std::string& account) {
        secrets->add(keys ? keys->service() : APIKeyStore::serviceName(service), account,
                     "secret-" + account);
    }
    // Launches and runs everything queued, including the model load.
    void launch() {
        make();
        startup->launch();
        settle();
    }
    Lines linesStarting(const std::string& prefix) const {
        Lines found;
        for (const auto& line : logs.lines()) {
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::shared_ptr<FakeStartupWindows> startupWindows = std::make_shared<FakeStartupWindows>();
    Lines statuses;
    Observable<std::string>::Subscription statusTrace;
};

TEST_F(StartupTest, FirstLaunchWithNothingStoredAndNoOnDeviceModelStoresOff) {
    launch();
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "off");
    EXPECT_EQ(app->engine.get(), CleanupEngine::off);
    EXPECT_EQ(linesStarting("cleanup engine set to "),
              Lines{"cleanup engine set to off (raw mode was false, key absent)"});
    EXPECT_EQ(linesStarting("claude confirmation seeded: "),
              Lines{"claude confirmation seeded: false (engine off)"});
    EXPECT_EQ(linesStarting("cleanup engine chosen seeded: "),
              Lines{"cleanup engine chosen seeded: false"});
    EXPECT_EQ(linesStarting("launch "), Lines{"launch " + std::string(BuildInfo::appId) +
                                              " pid=" + std::to_string(::getpid()) +
                                              " mic=true accessibility=true inputMonitoring=true"});
    // Nothing onboarded yet and no key: the API key window comes first.
    EXPECT_EQ(startupWindows->opened, Lines{"firstRunKey off"});
    EXPECT_FALSE(app->setUpDone);
}

TEST_F(StartupTest, FirstLaunchChoosesTheEngineFromRawModeTheKeyAndTheOnDeviceModel) {
    struct Case {
        bool rawMode, anthropicKey, onDeviceSupported;
        std::string engine, line;
    };
    const std::vector<Case> cases{
        {true, true, true, "off", "cleanup engine set to off (raw mode was true, key present)"},
        {false, true, true, "claude",
         "cleanup engine set to claude (raw mode was false, key present)"},
        {false, false, true, "ondevice",
         "cleanup engine set to ondevice (raw mode was false, key absent)"},
    };
    for (const Case& c : cases) {
        TearDown();
        startup.reset();
        app.reset();
        std::filesystem::remove(dir.path() / "preferences.json");
        prefs = std::make_unique<PreferenceStore>(dir.path() / "preferences.json");
        registerDefaultPreferences(*prefs);
        prefs->setBoolean(PrefKey::rawMode, c.rawMode);
        secrets = std::make_shared<FakeSecretStore>();
        keys.reset();
        if (c.anthropicKey) {
            storeKey("anthropic");
        }
        onDevice->answer = c.onDeviceSupported ? OnDeviceAvailability::available
                                               : OnDeviceAvailability::unsupported;
        logs.clear();
        launch();
        EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), c.engine) << c.line;
        EXPECT_EQ(linesStarting("cleanup engine set to "), Lines{c.line});
        EXPECT_EQ(prefs->optionalBoolean(PrefKey::claudeConfirmed), c.engine == "claude");
    }
}

TEST_F(StartupTest, StoredEngineSeedsTheClaudeConfirmation) {
    struct Case {
        std::string stored;
        bool confirmed;
        std::string line;
    };
    const std::vector<Case> cases{
        {"claude", true, "claude confirmation seeded: true (engine claude)"},
        {"openai", false, "claude confirmation seeded: false (engine openai)"},
    };
    for (const Case& c : cases) {
        prefs->remove(PrefKey::claudeConfirmed);
        prefs->setString(PrefKey::cleanupEngine, c.stored);
        logs.clear();
        launch();
        EXPECT_EQ(prefs->optionalBoolean(PrefKey::claudeConfirmed), c.confirmed) << c.stored;
        EXPECT_EQ(linesStarting("claude confirmation seeded: "), Lines{c.line});
        // A stored engine is not chosen again.
        EXPECT_TRUE(linesStarting("cleanup engine set to ").empty());
        EXPECT_TRUE(app->consentSeeded);
    }
    // An existing confirmation is left alone.
    logs.clear();
    launch();
    EXPECT_TRUE(linesStarting("claude confirmation seeded: ").empty());
}

TEST_F(StartupTest, ChosenMarkerIsSeededOnceFromTheStoredChoice) {
    prefs->setString(PrefKey::cloudProvider, "openai");
    prefs->setString(PrefKey::cleanupEngine, "claude");
    launch();
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::providerChosen), true);
    EXPECT_EQ(linesStarting("cleanup engine chosen seeded: "),
              Lines{"cleanup engine chosen seeded: true"});
    logs.clear();
    launch();
    EXPECT_TRUE(linesStarting("cleanup engine chosen seeded: ").empty());
}

TEST_F(StartupTest, OnboardingWindowsOpenInTurnThenSetUpRuns) {
    prefs->setString(PrefKey::cleanupEngine, "claude");
    launch();
    ASSERT_EQ(startupWindows->opened, Lines{"firstRunKey claude"});
    EXPECT_TRUE(app->onboardingOpen);
    EXPECT_TRUE(app->keyPromptShown);
    startupWindows->close();
    settle();
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::onboardingAPIKeyDone), true);
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::providerChosen), true);
    // The hotkeys window: the Write key is seeded for a new user first.
    ASSERT_EQ(startupWindows->opened, (Lines{"firstRunKey claude", "hotkeys"}));
    EXPECT_EQ(prefs->integer(PrefKey::writeHotkeyCode), 54);
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::writeModeEnabled), true);
    EXPECT_EQ(writeHotkey->keyCode(), 54);
    EXPECT_FALSE(app->setUpDone);
    startupWindows->close();
    settle();
    EXPECT_TRUE(app->setUpDone);
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::onboardingHotkeysDone), true);
    const Lines expected{
        "onboarding: API key window (engine claude)", "cleanup engine chosen by the user (claude)",
        "onboarding: onboardingAPIKeyDone",           "onboarding: hotkeys window",
        "write key -> " + Hotkey::label(54),          "onboarding: onboardingHotkeysDone"};
    Lines seen;
    for (const auto& line : logs.lines()) {
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(app->status.get(), "Ready");
    EXPECT_EQ(app->whisper, transcriber);
}

TEST_F(StartupTest, SetUpRunsOnceAndStartsEverything) {
    onboarded();
    storeKey("anthropic");
    prefs->setString(PrefKey::cleanupEngine, "claude");
    launch();
    EXPECT_TRUE(app->setUpDone);
    EXPECT_EQ(paster->warmUps, 1);
    EXPECT_TRUE(hotkey->running());
    EXPECT_EQ(linesStarting("hotkey tap active"),
              Lines{"hotkey tap active (keycode 61, write keycode 54) mic=true "
                    "accessibility=true inputMonitoring=true"});
    EXPECT_EQ(linesStarting("model "), Lines{"model " + model + " load ok in 0 ms"});
    EXPECT_EQ(loader->loads(), std::vector<std::filesystem::path>{"/models/" + model});
    EXPECT_EQ(statuses, (Lines{"Loading model\u2026", "Ready"}));
    // Everything granted: no prompts, no permissions window, no key window (the key exists).
    EXPECT_EQ(permissions->inputMonitoringRequests, 0);
    EXPECT_EQ(permissions->accessibilityPrompts, 0);
    EXPECT_TRUE(startupWindows->opened.empty());
    startup->setUp();
    settle();
    EXPECT_EQ(paster->warmUps, 1);
}

TEST_F(StartupTest, MissingPermissionsPromptAndOpenThePermissionsWindow) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    permissions->inputMonitoring = false;
    permissions->accessibility = false;
    hotkeyTaps.denied = true;
    launch();
    EXPECT_EQ(linesStarting("requesting Input Monitoring: "),
              Lines{"requesting Input Monitoring: false"});
    EXPECT_EQ(permissions->accessibilityPrompts, 1);
    EXPECT_EQ(startupWindows->opened, Lines{"permissions Talvex Permissions"});
    EXPECT_EQ(app->status.get(), hotkeyOff);
}

TEST_F(StartupTest, AccessibilityGrantedLaterMakesTheHotkeyReadyWithinASecond) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    permissions->accessibility = false;
    hotkeyTaps.denied = true;
    launch();
    EXPECT_EQ(app->status.get(), hotkeyOff);
    main.advance(10'000);
    EXPECT_EQ(app->status.get(), hotkeyOff);
    EXPECT_TRUE(app->hotkeyRetrying);
    permissions->accessibility = true;
    hotkeyTaps.denied = false;
    main.advance(1000);
    EXPECT_EQ(app->status.get(), "Ready");
    EXPECT_EQ(linesStarting("permissions "),
              (Lines{"permissions mic=true accessibility=false inputMonitoring=true",
                     "permissions mic=true accessibility=true inputMonitoring=true"}));
    EXPECT_EQ(linesStarting("hotkey tap active").size(), 1u);
    EXPECT_FALSE(app->hotkeyRetrying);
    // No further retries once the tap runs.
    main.advance(5000);
    EXPECT_EQ(linesStarting("hotkey tap active").size(), 1u);
}

TEST_F(StartupTest, WriteTapFailureIsLoggedAndDictationStillWorks) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    writeTaps.denied = true;
    launch();
    EXPECT_EQ(linesStarting("write hotkey tap failed to start").size(), 1u);
    EXPECT_EQ(app->status.get(), "Ready");
}

TEST_F(StartupTest, DownloadProgressIsReportedByWholePercentage) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    models->complete.clear();
    launch();
    ASSERT_EQ(models->downloads, Lines{model});
    for (double fraction : {0.005, 0.009, 0.0101}) {
        models->progress(fraction);
    }
    main.runUntilIdle();
    EXPECT_EQ(statuses, (Lines{"Downloading model\u2026", "Downloading model\u2026 0%",
                               "Downloading model\u2026 1%"}));
    models->finish();
    settle();
    EXPECT_EQ(app->status.get(), "Ready");
    EXPECT_EQ(app->whisper, transcriber);
}

TEST_F(StartupTest, ModelLoadOutcomes) {
    struct Case {
        std::string name;
        std::vector<ModelSource::Verification> verify;
        bool loads;
        std::optional<std::string> downloadError;
        std::string status;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"redownload after mismatch",
         {{Kind::redownload, ""}},
         true,
         std::nullopt,
         "Ready",
         {"model " + model + " load ok in 0 ms"}},
        {"verification failure",
         {{Kind::failed, "cannot set aside the model file"}},
         true,
         std::nullopt,
         "Model load failed",
         {"cannot set aside the model file"}},
        {"load failure",
         {},
         false,
         std::nullopt,
         "Model load failed",
         {"model " + model + " load FAILED in 0 ms"}},
        {"download failure",
         {{Kind::redownload, ""}},
         true,
         "Timeout was reached",
         "Model download failed",
         {"model download failed: Timeout was reached"}},
    };
    for (const Case& c : cases) {
        onboarded();
        prefs->setString(PrefKey::cleanupEngine, "off");
        models->complete[model] = true;
        models->verifyAnswers = c.verify;
        models->downloads.clear();
        loader = std::make_shared<FakeTranscriberLoader>();
        if (c.loads) {
            loader->add("/models/" + model, transcriber);
        }
        logs.clear();
        launch();
        if (!models->downloads.empty()) {
            models->finish(c.downloadError);
            settle();
        }
        EXPECT_EQ(app->status.get(), c.status) << c.name;
        for (const auto& line : c.lines) {
            EXPECT_TRUE(logs.contains(line)) << c.name << ": " << line;
        }
        EXPECT_EQ(app->whisper != nullptr, c.status == "Ready") << c.name;
    }
}

TEST_F(StartupTest, SwitchingModels) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    launch();
    logs.clear();
    statuses.clear();
    startup->switchModel(model);
    settle();
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(loader->loads().size(), 1u);

    const std::string other = "ggml-small.en.bin";
    models->chosen = [this] { return prefs->string(PrefKey::model).value_or(model); };
    models->complete[other] = true;
    loader->add("/models/" + other, transcriber);
    startup->switchModel(other);
    EXPECT_EQ(app->whisper, nullptr);
    settle();
    EXPECT_EQ(prefs->string(PrefKey::model), other);
    EXPECT_TRUE(logs.contains("model switched to " + other));
    EXPECT_EQ(loader->loads().back(), std::filesystem::path("/models/" + other));
    EXPECT_EQ(app->whisper, transcriber);
}

// The first launch downloads the large default model; the user picks a smaller one, then the
// large one again, then the small one, while downloads run. Only the chosen model's progress
// and end reach the status, no model is downloaded twice at once, and only the chosen model is
// loaded.
TEST_F(StartupTest, SwitchingModelsWhileTheyDownloadFollowsOnlyTheChosenOne) {
    const std::string large = "ggml-large-v3-turbo-q5_0.bin";
    const std::string small = "ggml-small.en.bin";
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    prefs->setString(PrefKey::model, large);
    models->chosen = [this] { return *prefs->string(PrefKey::model); };
    models->complete.clear();
    auto smallTranscriber = std::make_shared<FakeTranscriber>();
    loader->add("/models/" + small, smallTranscriber);
    launch();
    ASSERT_EQ(models->downloads, Lines{large});
    models->running.at(large).progress(0.5);
    settle();
    EXPECT_EQ(app->status.get(), "Downloading model\u2026 50%");

    startup->switchModel(small);
    startup->switchModel(large);  // its download goes on
    startup->switchModel(small);
    settle();
    EXPECT_EQ(models->downloads, (Lines{large, small}));
    statuses.clear();
    models->running.at(large).progress(0.9);
    models->running.at(small).progress(0.3);
    settle();
    EXPECT_EQ(statuses, Lines{"Downloading model\u2026 30%"});

    // The large download ends: nothing is loaded, the small download is not asked again.
    models->finish(large);
    settle();
    EXPECT_EQ(app->status.get(), "Downloading model\u2026 30%");
    EXPECT_TRUE(loader->loads().empty());
    EXPECT_EQ(models->downloads, (Lines{large, small}));

    models->finish(small);
    settle();
    EXPECT_EQ(app->status.get(), "Ready");
    EXPECT_EQ(app->whisper, smallTranscriber);
    EXPECT_EQ(loader->loads(), std::vector<std::filesystem::path>{"/models/" + small});
}

// A load that ends after the user picked another model is dropped: the later load decides.
TEST_F(StartupTest, ALoadThatEndsAfterAnotherModelWasPickedIsDropped) {
    const std::string small = "ggml-small.en.bin";
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    models->chosen = [this] { return prefs->string(PrefKey::model).value_or(model); };
    models->complete[small] = true;
    auto smallTranscriber = std::make_shared<FakeTranscriber>();
    loader->add("/models/" + small, smallTranscriber);
    make();
    startup->launch();
    main.runUntilIdle();  // the default model's load is queued, not run
    startup->switchModel(small);
    statuses.clear();
    settle();
    EXPECT_EQ(loader->loads().size(), 2u);
    EXPECT_EQ(app->whisper, smallTranscriber);
    EXPECT_EQ(statuses, Lines{"Ready"});
    EXPECT_FALSE(logs.contains("model " + model + " load ok in 0 ms"));
}

TEST_F(StartupTest, UnsupportedOnDeviceEngineLeavesTheEngineAndExplains) {
    prefs->setString(PrefKey::cleanupEngine, "claude");
    make();
    logs.clear();
    startup->setEngine(CleanupEngine::onDevice);
    EXPECT_EQ(app->engine.get(), CleanupEngine::claude);
    EXPECT_EQ(app->engineMessage.get(), OnDeviceAvailability::unsupported.text() + ".");
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "claude");
    EXPECT_TRUE(logs.lines().empty());
    // A later valid choice clears the message.
    startup->setEngine(CleanupEngine::off);
    EXPECT_EQ(app->engineMessage.get(), "");
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "off");
}

TEST_F(StartupTest, ChoosingACloudEngineAsksForConsentAndRemembersTheProvider) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    prefs->setBoolean(PrefKey::providerChosen, false);
    make();
    startup->setEngine(CleanupEngine::openai);
    main.runUntilIdle();
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "openai");
    EXPECT_EQ(prefs->string(PrefKey::cloudProvider), "openai");
    EXPECT_TRUE(logs.contains("cleanup engine openai"));
    EXPECT_TRUE(logs.contains("cleanup engine chosen by the user (openai)"));
    EXPECT_EQ(appWindows->confirmations, (std::vector<std::pair<CleanupEngine, ConsentDialog>>{
                                             {CleanupEngine::openai, ConsentDialog::cleanup}}));
    EXPECT_TRUE(app->confirming);
}

TEST_F(StartupTest, CleanupDialogAnswers) {
    struct Case {
        CloudConsent::Choice choice;
        CleanupEngine engine;
        std::optional<bool> consent;
        std::string line;
        bool notice;
    };
    const std::vector<Case> cases{
        {CloudConsent::Choice::continue_, CleanupEngine::claude, true,
         "claude confirmation: continue", false},
        {CloudConsent::Choice::onDevice, CleanupEngine::onDevice, std::nullopt,
         "claude confirmation: onDevice", true},
        {CloudConsent::Choice::off, CleanupEngine::off, std::nullopt, "claude confirmation: off",
         false},
    };
    onDevice->answer = OnDeviceAvailability::available;
    for (const Case& c : cases) {
        prefs->remove(PrefKey::claudeConfirmed);
        prefs->remove(PrefKey::onDeviceNoticeShown);
        prefs->setString(PrefKey::cleanupEngine, "claude");
        make();
        startupWindows->opened.clear();
        logs.clear();
        app->confirming = true;
        startup->cleanupDialogAnswered(CleanupEngine::claude, c.choice);
        main.runUntilIdle();
        EXPECT_FALSE(app->confirming) << c.line;
        EXPECT_EQ(app->engine.get(), c.engine) << c.line;
        EXPECT_EQ(prefs->optionalBoolean(PrefKey::claudeConfirmed), c.consent) << c.line;
        EXPECT_TRUE(logs.contains(c.line)) << c.line;
        EXPECT_EQ(startupWindows->opened,
                  c.notice ? Lines{"alert " + std::string(Disclosure::onDeviceTitle)} : Lines{})
            << c.line;
    }
    // The notice appears once per installation.
    startupWindows->opened.clear();
    for (CleanupEngine e : {CleanupEngine::onDevice, CleanupEngine::off, CleanupEngine::onDevice}) {
        startup->setEngine(e);
    }
    main.runUntilIdle();
    EXPECT_EQ(startupWindows->opened, Lines{"alert " + std::string(Disclosure::onDeviceTitle)});
}

TEST_F(StartupTest, WriteDialogAnswersKeepTheEngine) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    make();
    for (bool continued : {false, true}) {
        app->confirming = true;
        startup->writeDialogAnswered(CleanupEngine::openai, continued);
        EXPECT_FALSE(app->confirming);
        EXPECT_EQ(prefs->boolean(PrefKey::openaiConfirmed), continued);
        EXPECT_EQ(app->engine.get(), CleanupEngine::off);
    }
    EXPECT_EQ(linesStarting("openai confirmation for write mode: "),
              (Lines{"openai confirmation for write mode: cancel",
                     "openai confirmation for write mode: continue"}));
}

TEST_F(StartupTest, SavedKeyAsksForThatEnginesConsent) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    make();
    bool saved = false;
    keys->saveAPIKey("sk-test", CleanupEngine::openai, "settings", [&](bool ok) { saved = ok; });
    main.runUntilIdle();
    EXPECT_TRUE(saved);
    EXPECT_EQ(appWindows->confirmations, (std::vector<std::pair<CleanupEngine, ConsentDialog>>{
                                             {CleanupEngine::openai, ConsentDialog::cleanup}}));
}

TEST_F(StartupTest, KeyCheckWaitsForPermissionsThenShowsTheKeyWindowOnce) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "claude");
    permissions->microphone = MicrophoneStatus::notDetermined;
    launch();
    EXPECT_TRUE(linesStarting("first-run key window due: ") ==
                Lines{"first-run key window due: engine=claude, Claude key absent, OpenAI key "
                      "absent"});
    EXPECT_EQ(startupWindows->opened, Lines{"permissions Talvex Permissions"});
    EXPECT_TRUE(app->waitingForPermissions);
    main.advance(3000);
    EXPECT_EQ(startupWindows->opened.size(), 1u);
    permissions->microphone = MicrophoneStatus::authorized;
    main.advance(1000);
    EXPECT_EQ(startupWindows->opened,
              (Lines{"permissions Talvex Permissions", "firstRunKey claude"}));
    EXPECT_FALSE(app->waitingForPermissions);
    EXPECT_EQ(linesStarting("first-run key window due: ").size(), 1u);
    EXPECT_EQ(linesStarting("first-run key window shown (engine claude)").size(), 1u);
    startup->runKeyCheck();
    main.runUntilIdle();
    EXPECT_EQ(startupWindows->opened.size(), 2u);
}

TEST_F(StartupTest, OnDeviceEngineIsKeptWarm) {
    onboarded();
    onDevice->answer = OnDeviceAvailability::available;
    prefs->setString(PrefKey::cleanupEngine, "ondevice");
    prefs->setBoolean(PrefKey::onDeviceNoticeShown, true);
    launch();
    using Reasons = std::vector<std::optional<std::string>>;
    EXPECT_EQ(onDevice->prewarms, Reasons{"launch"});
    wake->wake();
    main.runUntilIdle();
    EXPECT_EQ(onDevice->prewarms, (Reasons{"launch", "wake"}));
    // Ticks every 120 s warm only once the last warm-up is over 600 s old.
    main.advance(480'000);
    const auto lastWarm = onDevice->lastPrewarm();
    ASSERT_TRUE(lastWarm.has_value());
    main.advance(120'000);  // 600 s: not yet stale
    EXPECT_EQ(onDevice->lastPrewarm(), lastWarm);
    main.advance(120'000);
    EXPECT_GT(onDevice->lastPrewarm(), lastWarm);
    EXPECT_EQ(onDevice->prewarms, (Reasons{"launch", "wake", std::nullopt}));
    // Other engines are neither warmed by the ticks nor on waking.
    app->engine = CleanupEngine::off;
    main.advance(1'200'000);
    wake->wake();
    EXPECT_EQ(onDevice->prewarms.size(), 3u);
    // Choosing the on-device engine warms it (no reason given).
    app->engine = CleanupEngine::onDevice;
    EXPECT_EQ(onDevice->prewarms.size(), 4u);
    EXPECT_EQ(onDevice->prewarms.back(), std::nullopt);
}

TEST_F(StartupTest, TerminationDropsTheLastDictation) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    make();
    app->lastDictation = Report::Dictation{"raw", "clean"};
    startup->terminate();
    EXPECT_FALSE(app->lastDictation.has_value());
}

}  // namespace
