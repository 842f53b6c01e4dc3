// The engine choice: the engine picked at the first launch, the seeded confirmations and
// choice marker, the user's engine changes and the answers of the consent dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DictationKit/Disclosure.h"
#include "tests/unit/controller/StartupTest.h"

namespace {

using EngineChoiceTest = StartupTest;

TEST_F(EngineChoiceTest, FirstLaunchChoosesTheEngineFromRawModeTheKeyAndTheOnDeviceModel) {
    struct Case {
        bool rawMode, anthropicKey;
        OnDeviceAvailability onDevice;
        std::string engine, line;
    };
    const OnDeviceAvailability ready = OnDeviceAvailability::available;
    const OnDeviceAvailability notDownloaded =
        OnDeviceAvailability::other("the model is not downloaded");
    const std::vector<Case> cases{
        {true, true, ready, "off", "cleanup engine set to off (raw mode was true, key present)"},
        {false, true, ready, "claude",
         "cleanup engine set to claude (raw mode was false, key present)"},
        {false, false, ready, "ondevice",
         "cleanup engine set to ondevice (raw mode was false, key absent)"},
        {false, false, notDownloaded, "off",
         "cleanup engine set to off (raw mode was false, key absent)"},
        {false, false, OnDeviceAvailability::unsupported, "off",
         "cleanup engine set to off (raw mode was false, key absent)"},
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
        onDevice->answer = c.onDevice;
        logs.clear();
        launch();
        EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), c.engine) << c.line;
        EXPECT_EQ(linesStarting("cleanup engine set to "), Lines{c.line});
        EXPECT_EQ(prefs->optionalBoolean(PrefKey::claudeConfirmed), c.engine == "claude");
    }
}

TEST_F(EngineChoiceTest, StoredEngineSeedsTheClaudeConfirmation) {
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
        EXPECT_TRUE(startup->consentSeeded());
    }
    // An existing confirmation is left alone.
    logs.clear();
    launch();
    EXPECT_TRUE(linesStarting("claude confirmation seeded: ").empty());
}

TEST_F(EngineChoiceTest, ChosenMarkerIsSeededOnceFromTheStoredChoice) {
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

TEST_F(EngineChoiceTest, UnsupportedOnDeviceEngineLeavesTheEngineAndExplains) {
    prefs->setString(PrefKey::cleanupEngine, "claude");
    make();
    logs.clear();
    startup->engineChoice().setEngine(CleanupEngine::onDevice);
    EXPECT_EQ(app->engine.get(), CleanupEngine::claude);
    EXPECT_EQ(app->engineMessage.get(), OnDeviceAvailability::unsupported.text() + ".");
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "claude");
    EXPECT_TRUE(logs.lines().empty());
    // A later valid choice clears the message.
    startup->engineChoice().setEngine(CleanupEngine::off);
    EXPECT_EQ(app->engineMessage.get(), "");
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "off");
}

TEST_F(EngineChoiceTest, ChoosingACloudEngineAsksForConsentAndRemembersTheProvider) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    prefs->setBoolean(PrefKey::providerChosen, false);
    make();
    startup->engineChoice().setEngine(CleanupEngine::openai);
    main.runUntilIdle();
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "openai");
    EXPECT_EQ(prefs->string(PrefKey::cloudProvider), "openai");
    EXPECT_TRUE(logs.contains("cleanup engine openai"));
    EXPECT_TRUE(logs.contains("cleanup engine chosen by the user (openai)"));
    EXPECT_EQ(appWindows->confirmations, (std::vector<std::pair<CleanupEngine, ConsentDialog>>{
                                             {CleanupEngine::openai, ConsentDialog::cleanup}}));
    EXPECT_TRUE(app->confirming);
}

TEST_F(EngineChoiceTest, CleanupDialogAnswers) {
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
        startup->engineChoice().cleanupDialogAnswered(CleanupEngine::claude, c.choice);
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
        startup->engineChoice().setEngine(e);
    }
    main.runUntilIdle();
    EXPECT_EQ(startupWindows->opened, Lines{"alert " + std::string(Disclosure::onDeviceTitle)});
}

TEST_F(EngineChoiceTest, WriteDialogAnswersKeepTheEngine) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    make();
    for (bool continued : {false, true}) {
        app->confirming = true;
        startup->engineChoice().writeDialogAnswered(CleanupEngine::openai, continued);
        EXPECT_FALSE(app->confirming);
        EXPECT_EQ(prefs->boolean(PrefKey::openaiConfirmed), continued);
        EXPECT_EQ(app->engine.get(), CleanupEngine::off);
    }
    EXPECT_EQ(linesStarting("openai confirmation for write mode: "),
              (Lines{"openai confirmation for write mode: cancel",
                     "openai confirmation for write mode: continue"}));
}

TEST_F(EngineChoiceTest, SavedKeyAsksForThatEnginesConsent) {
    prefs->setString(PrefKey::cleanupEngine, "off");
    make();
    bool saved = false;
    keys->saveAPIKey("sk-test", CleanupEngine::openai, "settings", [&](bool ok) { saved = ok; });
    main.runUntilIdle();
    EXPECT_TRUE(saved);
    EXPECT_EQ(appWindows->confirmations, (std::vector<std::pair<CleanupEngine, ConsentDialog>>{
                                             {CleanupEngine::openai, ConsentDialog::cleanup}}));
}

}  // namespace
