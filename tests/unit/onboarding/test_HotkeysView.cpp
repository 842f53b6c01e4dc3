// The hotkeys window drawn offscreen on a fresh settings model: the pickers, the disabled Write
// entry, Write mode, the collision line, and every way to close it running the handler once.
#include "Dictation/views/HotkeysView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest/QTest>

#include "Dictation/app/WindowRegistry.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/keys/APIKeyStore.h"
#include "tests/support/FakeLoginItem.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

const std::string collision =
    "That key is already the hold-to-talk key. Pick a different key for Write mode.";

class HotkeysViewTest : public ::testing::Test {
  public:
    HotkeysViewTest() {
        qtTestApp();
        registerDefaultPreferences(prefs);
    }

    void open() {
        registry.openWindow("hotkeys", "Choose your keys", [this] {
            return std::make_unique<HotkeysView>(SettingsModel::create(
                {prefs, main, keys, std::make_shared<FakeLoginItem>(), controller}));
        });
        window = registry.window("hotkeys");
        registry.onWindowClose("hotkeys", [this] { ++closes; });
    }
    QComboBox* picker(const char* name) const { return window->findChild<QComboBox*>(name); }
    QCheckBox* writeMode() const { return window->findChild<QCheckBox*>("writeEnabled"); }
    QLabel* message() const { return window->findChild<QLabel*>("hotkeyMessage"); }
    // The labels of the Write picker's entries that cannot be chosen.
    std::vector<std::string> disabledWriteEntries() const {
        auto* entries = dynamic_cast<QStandardItemModel*>(picker("writeHotkey")->model());
        std::vector<std::string> disabled;
        for (int i = 0; i < entries->rowCount(); ++i) {
            if (!entries->item(i)->isEnabled()) {
                disabled.push_back(entries->item(i)->text().toStdString());
            }
        }
        return disabled;
    }
    void expectCloses(int n) {
        ASSERT_TRUE(processEventsUntil([&] { return closes >= n; }));
        processEventsUntil([] { return false; }, 30);
        EXPECT_EQ(closes, n);
        EXPECT_FALSE(window->isVisible());
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    ManualMainQueue main;
    InlineQueue inlineQueue;
    std::shared_ptr<APIKeyStore> keys =
        APIKeyStore::make({std::make_shared<FakeSecretStore>(), "app.talvex.Talvex", &main,
                           &inlineQueue, &inlineQueue});
    std::shared_ptr<FakeSettingsController> controller = std::make_shared<FakeSettingsController>();
    WindowRegistry registry;
    QWidget* window = nullptr;
    int closes = 0;
};

TEST_F(HotkeysViewTest, ShowsTheStoredKeysWithTheHoldToTalkEntryDisabledForWrite) {
    prefs.setInteger(PrefKey::hotkeyCode, 54);
    prefs.setInteger(PrefKey::writeHotkeyCode, 62);
    prefs.setBoolean(PrefKey::writeModeEnabled, true);
    open();
    EXPECT_EQ(window->windowTitle(), "Choose your keys");
    EXPECT_EQ(window->findChild<QLabel*>("intro")->text(),
              "Hold the hold-to-talk key and speak; let go to paste. Hold the Write key and say "
              "what to write. You can change both later in Settings.");
    ASSERT_EQ(picker("hotkey")->count(), 7) << "no Fn / Globe key here";
    EXPECT_EQ(picker("hotkey")->itemText(0), "Right Alt");
    EXPECT_EQ(picker("hotkey")->itemText(6), "F15");
    EXPECT_EQ(picker("hotkey")->findText("Fn / Globe"), -1);
    EXPECT_EQ(picker("hotkey")->currentText(), "Right Super");
    ASSERT_EQ(picker("writeHotkey")->count(), 8);
    EXPECT_EQ(picker("writeHotkey")->findText("Fn / Globe"), -1);
    EXPECT_EQ(picker("writeHotkey")->itemText(0), "None");
    EXPECT_EQ(picker("writeHotkey")->currentText(), "Right Control");
    EXPECT_TRUE(writeMode()->isChecked());
    EXPECT_TRUE(picker("writeHotkey")->isEnabled());
    EXPECT_EQ(disabledWriteEntries(), std::vector<std::string>{"Right Super"});
    EXPECT_TRUE(message()->isHidden());
    EXPECT_EQ(window->findChild<QPushButton*>("continue")->text(), "Continue");

    // A new hold-to-talk key moves the disabled entry with it, and is stored and applied.
    picker("hotkey")->setCurrentIndex(picker("hotkey")->findText("F13"));
    EXPECT_EQ(prefs.integer(PrefKey::hotkeyCode), 105);
    EXPECT_EQ(controller->hotkeyCode, 105);
    EXPECT_EQ(disabledWriteEntries(), std::vector<std::string>{"F13"});
}

TEST_F(HotkeysViewTest, WriteModeOffDisablesTheWholePicker) {
    prefs.setInteger(PrefKey::writeHotkeyCode, 54);
    prefs.setBoolean(PrefKey::writeModeEnabled, false);
    open();
    EXPECT_FALSE(writeMode()->isChecked());
    EXPECT_FALSE(picker("writeHotkey")->isEnabled());
    EXPECT_EQ(picker("writeHotkey")->currentText(), "Right Super");

    writeMode()->click();
    EXPECT_TRUE(picker("writeHotkey")->isEnabled());
    EXPECT_TRUE(prefs.boolean(PrefKey::writeModeEnabled));
    EXPECT_EQ(controller->writeHotkeyCode, 54);
    writeMode()->click();
    EXPECT_FALSE(picker("writeHotkey")->isEnabled());
    EXPECT_EQ(controller->writeHotkeyCode, -1);
}

TEST_F(HotkeysViewTest, AHoldToTalkKeyEqualToTheWriteKeyIsRefusedWithTheCollisionLine) {
    prefs.setInteger(PrefKey::hotkeyCode, 61);
    prefs.setInteger(PrefKey::writeHotkeyCode, 54);
    prefs.setBoolean(PrefKey::writeModeEnabled, true);
    open();
    picker("hotkey")->setCurrentIndex(picker("hotkey")->findText("Right Super"));
    EXPECT_EQ(picker("hotkey")->currentText(), "Right Alt") << "the picker goes back";
    EXPECT_EQ(prefs.integer(PrefKey::hotkeyCode), 61);
    EXPECT_FALSE(message()->isHidden());
    EXPECT_EQ(message()->text().toStdString(), collision);
    EXPECT_EQ(message()->palette().color(QPalette::WindowText), QColor(255, 149, 0));

    // A different Write key afterwards clears the line.
    picker("writeHotkey")->setCurrentIndex(picker("writeHotkey")->findText("F14"));
    EXPECT_EQ(prefs.integer(PrefKey::writeHotkeyCode), 107);
    EXPECT_TRUE(message()->isHidden());
}

TEST_F(HotkeysViewTest, EveryWayOutRunsTheCloseHandlerOnce) {
    struct Way {
        std::string name;
        std::function<void(HotkeysViewTest&)> close;
    };
    const std::vector<Way> ways{
        {"Continue",
         [](HotkeysViewTest& t) { t.window->findChild<QPushButton*>("continue")->click(); }},
        {"Return", [](HotkeysViewTest& t) { QTest::keyClick(t.picker("hotkey"), Qt::Key_Return); }},
        {"Escape", [](HotkeysViewTest& t) { QTest::keyClick(t.writeMode(), Qt::Key_Escape); }},
        {"window manager", [](HotkeysViewTest& t) { t.window->close(); }},
    };
    int expected = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        open();
        ASSERT_TRUE(window->isVisible());
        way.close(*this);
        expectCloses(++expected);
    }
}

}  // namespace
