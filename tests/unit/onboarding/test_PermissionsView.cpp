// The permissions window drawn offscreen: its rows, buttons and hint for the grants of fake
// permissions, read again on each tick of the virtual clock; closing through the registry.
#include "Dictation/views/PermissionsView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "Dictation/app/WindowRegistry.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/FakePermissions.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/unit/onboarding/KeyPress.h"

namespace {

const std::string accessibilityLabel = "Paste keys (XTest) (hotkey + paste)";
const std::string notLive = "The hotkey starts within a second of the grants; no relaunch needed.";

class PermissionsViewTest : public ::testing::Test {
  protected:
    PermissionsViewTest() {
        qtTestApp();
        registerDefaultPreferences(prefs);
        taps.denied = true;
        permissions->microphone = MicrophoneStatus::notDetermined;
        permissions->accessibility = false;
        permissions->inputMonitoring = false;
    }

    PermissionsView& open() {
        registry.openWindow("permissions", "Talvex Permissions", [this] {
            return std::make_unique<PermissionsView>(
                PermissionsView::Services{permissions, hotkey, &prefs, &main, "Talvex"});
        });
        window = registry.window("permissions");
        return dynamic_cast<PermissionsView&>(*window->findChild<QWidget*>("permissionsView"));
    }
    std::string text(const char* name) const {
        if (auto* label = window->findChild<QLabel*>(name)) {
            return label->text().toStdString();
        }
        return window->findChild<QPushButton*>(name)->text().toStdString();
    }
    // Mark, label and button title of one row.
    std::vector<std::string> row(const std::string& name) const {
        return {text((name + "Mark").c_str()), text((name + "Label").c_str()),
                text((name + "Button").c_str())};
    }
    void press(const std::string& name) {
        window->findChild<QPushButton*>(QString::fromStdString(name + "Button"))->click();
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    ManualMainQueue main;
    FakeKeyboardTaps taps;
    std::shared_ptr<Hotkey> hotkey = std::make_shared<Hotkey>(prefs, taps, main);
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    WindowRegistry registry;
    QWidget* window = nullptr;
};

TEST_F(PermissionsViewTest, ShowsEveryGrantWithItsButtonAndTheHint) {
    open();
    EXPECT_EQ(window->windowTitle(), "Talvex Permissions");
    EXPECT_EQ(text("headline"), "Talvex needs these permissions");
    EXPECT_EQ(row("microphone"), (std::vector<std::string>{"\u2717", "Microphone", "Grant\u2026"}));
    EXPECT_EQ(row("accessibility"),
              (std::vector<std::string>{"\u2717", accessibilityLabel, "Grant\u2026"}));
    EXPECT_EQ(
        row("inputMonitoring"),
        (std::vector<std::string>{"\u2717", "Keyboard watch (XInput 2) (hotkey)", "Grant\u2026"}));
    EXPECT_EQ(text("hint"), "Hold Right Alt, talk, release. " + notLive);
    // A desktop that can do everything lists no limits.
    EXPECT_EQ(window->findChild<QLabel*>("desktopLimits"), nullptr);
    const auto* mark = window->findChild<QLabel*>("microphoneMark");
    EXPECT_EQ(mark->palette().color(QPalette::WindowText), QColor(255, 59, 48));
    EXPECT_GT(mark->font().pointSizeF(),
              window->findChild<QLabel*>("microphoneLabel")->font().pointSizeF());
}

TEST_F(PermissionsViewTest, EachTickReadsTheStatesAgain) {
    open();
    permissions->microphone = MicrophoneStatus::denied;
    permissions->accessibility = true;
    prefs.setInteger(PrefKey::hotkeyCode, 105);
    main.advance(999);
    EXPECT_EQ(row("microphone")[0], "\u2717");
    EXPECT_EQ(text("microphoneLabel"), "Microphone") << "not read again before the tick";

    main.advance(1);
    EXPECT_EQ(
        row("microphone"),
        (std::vector<std::string>{"\u2717", "Microphone: access denied, turn Talvex on in Settings",
                                  "Open Microphone Settings"}));
    EXPECT_EQ(row("accessibility"),
              (std::vector<std::string>{"\u2713", accessibilityLabel, "Open Settings"}));
    EXPECT_EQ(
        window->findChild<QLabel*>("accessibilityMark")->palette().color(QPalette::WindowText),
        QColor(52, 199, 89));
    EXPECT_EQ(text("hint"), "Hold F13, talk, release. " + notLive);

    permissions->microphone = MicrophoneStatus::authorized;
    main.advance(1000);
    EXPECT_EQ(row("microphone"),
              (std::vector<std::string>{"\u2713", "Microphone", "Open Settings"}));
}

TEST_F(PermissionsViewTest, AnUndecidedMicrophoneIsAskedForNotSentToSettings) {
    open();
    press("microphone");
    EXPECT_EQ(permissions->microphoneRequests, 1);
    EXPECT_TRUE(permissions->openedPages.empty());
    main.advance(1000);
    EXPECT_EQ(row("microphone")[0], "\u2713") << "the next tick shows the answer";

    press("microphone");
    EXPECT_EQ(permissions->microphoneRequests, 1);
    EXPECT_EQ(permissions->openedPages, std::vector<PermissionPage>{PermissionPage::microphone});
}

TEST_F(PermissionsViewTest, KeyboardButtonsAskRestartTheHotkeyAndOpenTheirPage) {
    open();
    press("accessibility");
    EXPECT_EQ(permissions->accessibilityPrompts, 1);
    EXPECT_EQ(taps.creates, 1) << "the dictation key's monitor was started again";
    EXPECT_FALSE(hotkey->running());

    taps.denied = false;
    press("inputMonitoring");
    EXPECT_EQ(permissions->inputMonitoringRequests, 1);
    EXPECT_TRUE(hotkey->running());
    EXPECT_EQ(permissions->openedPages,
              (std::vector<PermissionPage>{PermissionPage::accessibility,
                                           PermissionPage::inputMonitoring}));

    // With the keyboard watch running both rows count as granted, whatever the checks say.
    main.advance(1000);
    EXPECT_EQ(row("accessibility")[0], "\u2713");
    EXPECT_EQ(row("inputMonitoring")[0], "\u2713");
    EXPECT_EQ(text("hint"), "Hold Right Alt, talk, release. Hotkey is live.");
}

TEST_F(PermissionsViewTest, WhatTheDesktopCannotDoShowsWithItsReasons) {
    permissions->limits = {
        "Hold-to-talk key: This desktop offers no way to watch a key held in "
        "other applications.",
        "Focused application: This desktop does not tell which application "
        "has the focus."};
    open();
    EXPECT_EQ(text("desktopLimits"), permissions->limits[0] + "\n" + permissions->limits[1]);
}

TEST_F(PermissionsViewTest, EscapeOrTheWindowManagerClosesItAndItsTickerStopsWithIt) {
    int closes = 0;
    open();
    registry.onWindowClose("permissions", [&] { ++closes; });
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == window; }));
    pressKey(window->findChild<QPushButton*>("microphoneButton"), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(processEventsUntil([&] { return closes == 1; }));

    open();
    registry.onWindowClose("permissions", [&] { ++closes; });
    window->close();  // what the window manager's close button does
    ASSERT_TRUE(processEventsUntil([&] { return closes == 2; }));
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(closes, 2);
}

}  // namespace
