// The permissions window's rows, hint and button actions for each state of the grants.
#include "Dictation/settings/PermissionRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PermissionRows::Row;
using PermissionRows::Shown;

const std::string accessibilityLabel = "Paste keys (XTest) (hotkey + paste)";

TEST(PermissionRows, HeadlineAndHint) {
    EXPECT_EQ(PermissionRows::headline("Talvex"), "Talvex needs these permissions");
    EXPECT_EQ(PermissionRows::hint("Right Alt", true),
              "Hold Right Alt, talk, release. Hotkey is live.");
    EXPECT_EQ(PermissionRows::hint("F13", false),
              "Hold F13, talk, release. The hotkey starts within a second of the grants; no "
              "relaunch needed.");
}

TEST(PermissionRows, MicrophoneRowForEachStatus) {
    struct Case {
        MicrophoneStatus status;
        Shown shown;
    };
    const std::string denied = "Microphone: access denied, turn Talvex on in Settings";
    const std::vector<Case> cases{
        {MicrophoneStatus::authorized, {Row::microphone, true, "Microphone", "Open Settings"}},
        {MicrophoneStatus::notDetermined, {Row::microphone, false, "Microphone", "Grant\u2026"}},
        {MicrophoneStatus::denied, {Row::microphone, false, denied, "Open Microphone Settings"}},
        {MicrophoneStatus::restricted,
         {Row::microphone, false, denied, "Open Microphone Settings"}},
    };
    for (const Case& c : cases) {
        PermissionRows::States states;
        states.microphone = c.status;
        EXPECT_EQ(PermissionRows::rows(states, "Talvex").at(0), c.shown);
    }
}

TEST(PermissionRows, ALiveHotkeyCountsAsBothKeyboardGrants) {
    struct Case {
        bool accessibility;
        bool inputMonitoring;
        bool live;
        bool accessibilityShown;
        bool inputMonitoringShown;
    };
    const std::vector<Case> cases{
        {false, false, false, false, false}, {true, false, false, true, false},
        {false, true, false, false, true},   {false, false, true, true, true},
        {true, true, true, true, true},
    };
    for (const Case& c : cases) {
        const auto rows = PermissionRows::rows(
            {MicrophoneStatus::authorized, c.accessibility, c.inputMonitoring, c.live}, "Talvex");
        ASSERT_EQ(rows.size(), 3u);
        const auto title = [](bool granted) {
            return granted ? std::string("Open Settings") : std::string("Grant\u2026");
        };
        EXPECT_EQ(rows[1], (Shown{Row::accessibility, c.accessibilityShown, accessibilityLabel,
                                  title(c.accessibilityShown)}));
        EXPECT_EQ(rows[2],
                  (Shown{Row::inputMonitoring, c.inputMonitoringShown,
                         "Keyboard watch (XInput 2) (hotkey)", title(c.inputMonitoringShown)}));
    }
}

TEST(PermissionRows, ButtonActions) {
    using PermissionRows::Action;
    Action request;
    request.requestMicrophone = true;
    EXPECT_EQ(PermissionRows::action(Row::microphone, MicrophoneStatus::notDetermined), request)
        << "asks instead of opening the settings";

    Action micPage;
    micPage.openPage = true;
    micPage.page = PermissionPage::microphone;
    for (auto status :
         {MicrophoneStatus::authorized, MicrophoneStatus::denied, MicrophoneStatus::restricted}) {
        EXPECT_EQ(PermissionRows::action(Row::microphone, status), micPage);
    }

    Action accessibility;
    accessibility.promptAccessibility = true;
    accessibility.startHotkey = true;
    accessibility.openPage = true;
    accessibility.page = PermissionPage::accessibility;
    EXPECT_EQ(PermissionRows::action(Row::accessibility, MicrophoneStatus::authorized),
              accessibility);

    Action input;
    input.requestInputMonitoring = true;
    input.startHotkey = true;
    input.openPage = true;
    input.page = PermissionPage::inputMonitoring;
    EXPECT_EQ(PermissionRows::action(Row::inputMonitoring, MicrophoneStatus::authorized), input);
}

}  // namespace
