// Launch, the one-time set-up, the hotkeys, the warm on-device model and termination on the
// virtual clock, with doubles for the controller's workers, the platform, the windows and the
// model files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Dictation/base/BuildInfo.h"
#include "tests/unit/controller/StartupTest.h"

namespace {

const std::string hotkeyOff = "Hotkey off: needs Paste keys (XTest)";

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
    EXPECT_FALSE(startup->setUpDone());
}

TEST_F(StartupTest, SetUpRunsOnceAndStartsEverything) {
    onboarded();
    storeKey("anthropic");
    prefs->setString(PrefKey::cleanupEngine, "claude");
    launch();
    EXPECT_TRUE(startup->setUpDone());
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
    EXPECT_EQ(linesStarting("requesting the keyboard watch: "),
              Lines{"requesting the keyboard watch: false"});
    EXPECT_EQ(permissions->accessibilityPrompts, 1);
    EXPECT_EQ(startupWindows->opened, Lines{"permissions Talvex Permissions"});
    EXPECT_EQ(statusText(app->status.get()), hotkeyOff);
}

TEST_F(StartupTest, AccessibilityGrantedLaterMakesTheHotkeyReadyWithinASecond) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    permissions->accessibility = false;
    hotkeyTaps.denied = true;
    launch();
    EXPECT_EQ(statusText(app->status.get()), hotkeyOff);
    main.advance(10'000);
    EXPECT_EQ(statusText(app->status.get()), hotkeyOff);
    EXPECT_TRUE(startup->hotkeyRetrying());
    permissions->accessibility = true;
    hotkeyTaps.denied = false;
    main.advance(1000);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(linesStarting("permissions "),
              (Lines{"permissions mic=true accessibility=false inputMonitoring=true",
                     "permissions mic=true accessibility=true inputMonitoring=true"}));
    EXPECT_EQ(linesStarting("hotkey tap active").size(), 1u);
    EXPECT_FALSE(startup->hotkeyRetrying());
    // No further retries once the tap runs.
    main.advance(5000);
    EXPECT_EQ(linesStarting("hotkey tap active").size(), 1u);
}

// A desktop without any key watch (GNOME before 48): the trigger command is the hotkey, so the
// app is ready at once and never retries a tap that cannot come.
TEST_F(StartupTest, ADesktopWithoutAKeyWatchIsReadyForTheTriggerCommand) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    hotkeyTaps.noKeyWatch = true;
    launch();
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(linesStarting("hotkey: this desktop offers no key watch").size(), 1u);
    EXPECT_TRUE(linesStarting("hotkey tap active").empty());
    EXPECT_FALSE(startup->hotkeyRetrying());
    const int creates = hotkeyTaps.creates;
    main.advance(5000);
    EXPECT_EQ(hotkeyTaps.creates, creates);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
}

TEST_F(StartupTest, WriteTapFailureIsLoggedAndDictationStillWorks) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "off");
    writeTaps.denied = true;
    launch();
    EXPECT_EQ(linesStarting("write hotkey tap failed to start").size(), 1u);
    EXPECT_EQ(statusText(app->status.get()), "Ready");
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
