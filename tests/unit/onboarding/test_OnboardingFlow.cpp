// The start-up with the real onboarding windows (drawn offscreen, through the window registry)
// on doubles for the platform and the controller's workers: which window comes when, what their
// closing does, and the choices and keys they record.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "Dictation/app/OnboardingWindows.h"
#include "Dictation/app/QtStartupWindows.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/views/APIKeyField.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/StartupDoubles.h"

namespace {

using Lines = std::vector<std::string>;

// Alerts that only count.
class CountingAlerts final : public Alerts {
  public:
    void run(Alert alert, std::function<void(std::size_t)>) override {
        shown.push_back(alert.message);
    }
    Lines shown;
};

class OnboardingFlowTest : public ::testing::Test, protected StartupDoubles {
  protected:
    OnboardingFlowTest() { qtTestApp(); }
    ~OnboardingFlowTest() override {
        settle();
        startup.reset();
        app.reset();
    }

    void launch() {
        windows = std::make_shared<QtStartupWindows>(
            registry, alerts,
            QtStartupWindows::Views{[this](CleanupEngine e) { return onboarding->firstRunKey(e); },
                                    [this] { return onboarding->hotkeys(); },
                                    [this] { return onboarding->permissionsView(); }});
        make(windows);
        onboarding = std::make_unique<OnboardingWindows>(
            OnboardingWindows{main, *prefs, app, nullptr, keys, permissions, settingsController,
                              std::make_shared<FakeLoginItem>()});
        onboarding->startup = startup;
        startup->launch();
        settle();
    }
    // Runs the main queue, the whisper queue and Qt's events until nothing is left.
    void settle() {
        StartupDoubles::settle([] { QApplication::processEvents(); });
    }
    QWidget* shown(const std::string& id) {
        QWidget* w = registry.window(id);
        return w != nullptr && w->isVisible() ? w : nullptr;
    }
    // The registered windows that are open, by id.
    Lines open() {
        Lines ids;
        for (const char* id : {"firstRunKey", "hotkeys", "permissions"}) {
            if (shown(id)) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    template <typename T>
    T* child(const std::string& id, const char* name) {
        return registry.window(id)->findChild<T*>(name);
    }

    std::shared_ptr<FakeSettingsController> settingsController =
        std::make_shared<FakeSettingsController>();
    CountingAlerts alerts;
    WindowRegistry registry;
    std::unique_ptr<OnboardingWindows> onboarding;
    std::shared_ptr<QtStartupWindows> windows;
};

TEST_F(OnboardingFlowTest, FirstLaunchGoesFromTheKeyWindowThroughTheHotkeysToReady) {
    prefs->setInteger(PrefKey::hotkeyCode, 54);
    launch();
    ASSERT_EQ(open(), Lines{"firstRunKey"});
    EXPECT_EQ(shown("firstRunKey")->windowTitle(), "Turn on cleanup");
    EXPECT_EQ(statusText(app->status.get()), "Starting\u2026");

    child<QPushButton>("firstRunKey", "notNow")->click();
    settle();
    ASSERT_EQ(open(), Lines{"hotkeys"});
    EXPECT_EQ(shown("hotkeys")->windowTitle(), "Choose your keys");
    EXPECT_TRUE(prefs->boolean(PrefKey::onboardingAPIKeyDone));
    EXPECT_TRUE(prefs->boolean(PrefKey::providerChosen)) << "closing counts as a choice";
    // The Write key was seeded for hold-to-talk Right Super: Right Control, Write mode on.
    EXPECT_EQ(child<QComboBox>("hotkeys", "hotkey")->currentText(), "Right Super");
    EXPECT_EQ(child<QComboBox>("hotkeys", "writeHotkey")->currentText(), "Right Control");
    EXPECT_TRUE(child<QCheckBox>("hotkeys", "writeEnabled")->isChecked());

    QTest::keyClick(child<QComboBox>("hotkeys", "hotkey"), Qt::Key_Return);
    settle();
    EXPECT_TRUE(open().empty()) << "every permission is granted: no permissions window";
    EXPECT_TRUE(prefs->boolean(PrefKey::onboardingHotkeysDone));
    EXPECT_TRUE(startup->setUpDone());
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    for (const char* line : {"onboarding: API key window (engine off)",
                             "onboarding: onboardingAPIKeyDone", "onboarding: hotkeys window",
                             "write key -> Right Control", "onboarding: onboardingHotkeysDone"}) {
        EXPECT_TRUE(logs.contains(line)) << line;
    }

    // Closing the kept windows again later changes nothing.
    registry.openWindow("hotkeys", "", nullptr);
    registry.closeWindow("hotkeys");
    settle();
    const Lines lines = logs.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "onboarding: onboardingHotkeysDone"), 1);
}

TEST_F(OnboardingFlowTest, AStoredWriteModeOffIsKeptAndHoldToTalkOptionSeedsRightCommand) {
    prefs->setBoolean(PrefKey::writeModeEnabled, false);
    prefs->setBoolean(PrefKey::onboardingAPIKeyDone, true);
    launch();
    ASSERT_EQ(open(), Lines{"hotkeys"});
    EXPECT_EQ(child<QComboBox>("hotkeys", "writeHotkey")->currentText(), "Right Super");
    EXPECT_FALSE(child<QCheckBox>("hotkeys", "writeEnabled")->isChecked());
    EXPECT_FALSE(child<QComboBox>("hotkeys", "writeHotkey")->isEnabled());
    EXPECT_EQ(prefs->optionalBoolean(PrefKey::writeModeEnabled), false);
    EXPECT_TRUE(logs.contains("write key -> off"));
}

TEST_F(OnboardingFlowTest, AnExistingKeySkipsTheKeyWindow) {
    secrets->put(service, "anthropic", "sk-ant-existing");
    launch();
    EXPECT_EQ(open(), Lines{"hotkeys"});
    EXPECT_FALSE(prefs->boolean(PrefKey::onboardingAPIKeyDone));
}

TEST_F(OnboardingFlowTest, TheSwitchRecordsTheChoiceEvenWhenTheWindowIsThenClosed) {
    launch();
    child<QCheckBox>("firstRunKey", "useOpenAI")->click();
    EXPECT_TRUE(prefs->boolean(PrefKey::providerChosen));
    EXPECT_TRUE(logs.contains("cleanup engine chosen with the OpenAI switch (off)"));
    shown("firstRunKey")->close();  // the window manager's close
    settle();
    EXPECT_EQ(open(), Lines{"hotkeys"});
    EXPECT_FALSE(logs.contains("cleanup engine chosen by the user"))
        << "the choice was recorded once, by the switch";
}

TEST_F(OnboardingFlowTest, ASavedKeySelectsItsEngineAndAsksForTheCloudConfirmation) {
    launch();
    auto* field = dynamic_cast<APIKeyField*>(
        registry.window("firstRunKey")->findChild<QWidget*>("apiKeyField"));
    QTest::keyClicks(field->field(), "sk-ant-first-run");
    field->saveButton()->click();
    settle();
    EXPECT_EQ(secrets->items().at({service, "anthropic"}), "sk-ant-first-run");
    EXPECT_EQ(app->engine.get(), CleanupEngine::claude);
    EXPECT_EQ(prefs->string(PrefKey::cleanupEngine), "claude");
    ASSERT_EQ(appWindows->confirmations.size(), 1u);
    EXPECT_EQ(appWindows->confirmations[0].first, CleanupEngine::claude);
    EXPECT_EQ(open(), Lines{"hotkeys"});
    EXPECT_TRUE(logs.contains("first-run: provider=claude API key saved to keyring"));
}

TEST_F(OnboardingFlowTest, TheKeyCheckReopensTheKeyWindowOncePerRunAfterOnboarding) {
    onboarded();
    prefs->setString(PrefKey::cleanupEngine, "claude");
    prefs->setBoolean(PrefKey::claudeConfirmed, true);
    launch();
    ASSERT_EQ(open(), Lines{"firstRunKey"}) << "claude without a key";
    EXPECT_EQ(statusText(app->status.get()), "Ready");
    QTest::keyClick(child<QCheckBox>("firstRunKey", "useOpenAI"), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(open().empty());
    EXPECT_TRUE(prefs->boolean(PrefKey::providerChosen));
}

TEST_F(OnboardingFlowTest, MissingGrantsOpenThePermissionsWindowAfterOnboarding) {
    onboarded();
    permissions->microphone = MicrophoneStatus::notDetermined;
    hotkeyTaps.denied = true;
    permissions->accessibility = false;
    launch();
    ASSERT_EQ(open(), Lines{"permissions"});
    EXPECT_EQ(shown("permissions")->windowTitle(), "Talvex Permissions");
    EXPECT_EQ(child<QLabel>("permissions", "hint")->text().toStdString(),
              "Hold Right Alt, talk, release. The hotkey starts within a second of the "
              "grants; no relaunch needed.");
    // The grant arrives; the start-up's retry starts the hotkey and the next tick shows it.
    hotkeyTaps.denied = false;
    main.advance(1000);
    settle();
    EXPECT_EQ(child<QLabel>("permissions", "hint")->text().toStdString(),
              "Hold Right Alt, talk, release. Hotkey is live.");
    EXPECT_EQ(child<QLabel>("permissions", "accessibilityMark")->text().toStdString(), "\u2713");
}

}  // namespace
