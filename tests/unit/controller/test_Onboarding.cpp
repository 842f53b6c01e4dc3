// The onboarding windows in turn before the set-up, and the first-run key check after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/controller/StartupTest.h"

namespace {

using OnboardingTest = StartupTest;

TEST_F(OnboardingTest, OnboardingWindowsOpenInTurnThenSetUpRuns) {
    prefs->setString(PrefKey::cleanupEngine, "claude");
    launch();
    ASSERT_EQ(startupWindows->opened, Lines{"firstRunKey claude"});
    EXPECT_TRUE(startup->onboarding().isOpen());
    EXPECT_TRUE(startup->onboarding().keyPromptShown());
    startupWindows->close();
    settle();
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::onboardingAPIKeyDone), true);
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::providerChosen), true);
    // The hotkeys window: the Write key is seeded for a new user first.
    ASSERT_EQ(startupWindows->opened, (Lines{"firstRunKey claude", "hotkeys"}));
    EXPECT_EQ(prefs->integer(PrefKey::writeHotkeyCode), 54);
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::writeModeEnabled), true);
    EXPECT_EQ(writeHotkey->keyCode(), 54);
    EXPECT_FALSE(startup->setUpDone());
    startupWindows->close();
    settle();
    EXPECT_TRUE(startup->setUpDone());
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
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    EXPECT_EQ(app->whisper, transcriber);
}

TEST_F(OnboardingTest, KeyCheckWaitsForPermissionsThenShowsTheKeyWindowOnce) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "claude");
    permissions->microphone = MicrophoneStatus::notDetermined;
    launch();
    EXPECT_TRUE(linesStarting("first-run key window due: ") ==
                Lines{"first-run key window due: engine=claude, Claude key absent, OpenAI key "
                      "absent"});
    EXPECT_EQ(startupWindows->opened, Lines{"permissions Talvex Permissions"});
    EXPECT_TRUE(startup->onboarding().waitingForPermissions());
    main.advance(3000);
    EXPECT_EQ(startupWindows->opened.size(), 1u);
    permissions->microphone = MicrophoneStatus::authorized;
    main.advance(1000);
    EXPECT_EQ(startupWindows->opened,
              (Lines{"permissions Talvex Permissions", "firstRunKey claude"}));
    EXPECT_FALSE(startup->onboarding().waitingForPermissions());
    EXPECT_EQ(linesStarting("first-run key window due: ").size(), 1u);
    EXPECT_EQ(linesStarting("first-run key window shown (engine claude)").size(), 1u);
    startup->onboarding().runKeyCheck();
    main.runUntilIdle();
    EXPECT_EQ(startupWindows->opened.size(), 2u);
}

}  // namespace
