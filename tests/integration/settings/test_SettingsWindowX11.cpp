// The settings window on a real X server, driven like a user with xdotool: the hold-to-talk key,
// the paste delay, the bubble style and launch at login reach the preferences file, the
// autostart folder and the real keyboard monitor; an API key is saved to and removed from
// gnome-keyring's Secret Service. Screenshots of the four sections come from here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWindow>

#include "Dictation/app/QtMainQueue.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/SecretServiceStore.h"
#include "Dictation/platform/linux/X11KeyboardTap.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/settings/SettingsModel.h"
#include "Dictation/views/APIKeyField.h"
#include "Dictation/views/DelayRow.h"
#include "Dictation/views/SettingsView.h"
#include "tests/support/FakeSettingsController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/SecretService.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

const std::string service = "app.talvex.Talvex";

// One desktop per test program: Xvfb with openbox, the Secret Service on a private bus, and the
// program's Qt application on that display.
class Desktop {
  public:
    static Desktop& get() {
        static Desktop desktop;
        return desktop;
    }
    const XServer& x() const { return x_; }
    SecretService& keyring() { return keyring_; }
    int xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return Process::run(args, x_.env(), "", 10000);
    }

  private:
    Desktop() {
        ::setenv("DISPLAY", x_.display().c_str(), 1);
        ::setenv("XAUTHORITY", "/dev/null", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        keyring_.useInThisProcess();
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    XServer x_;
    SecretService keyring_;
    int argc_ = 1;
    char name_[16] = "talvex-settings";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsWindowX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* account : {"anthropic", "openai"}) {
            SecretServiceStore().delete_(service, account);
        }
        registerDefaultPreferences(*prefs);
        controller->hotkeyChanged = [this](std::int64_t code) { hotkey->setKeyCode(code); };
        controller->writeHotkeyChanged = [this](std::int64_t code) {
            writeHotkey->setKeyCode(code);
        };
        hotkey->onDown = [this] { ++holds; };
        ASSERT_TRUE(hotkey->start());

        model = SettingsModel::create({*prefs, main, keys, autostart, controller});
        openWindow("settings", "Talvex Settings", [this] {
            return std::make_unique<SettingsView>(model, [](const std::string&) {});
        });
        window = registry.window("settings");
        ASSERT_NE(window, nullptr);
        view = window->findChild<SettingsView*>();
        ASSERT_TRUE(processEventsUntil([&] {
            return window->windowHandle() != nullptr && window->windowHandle()->isExposed();
        }));
        const std::string id = std::to_string(window->winId());
        Desktop::get().xdotool({"windowactivate", "--sync", id});
        processEventsUntil([] { return false; }, 200);
    }
    void TearDown() override { hotkey->stop(); }

    template <typename W>
    W& find(const char* name) {
        W* widget = view->findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    // Scrolls the form with the mouse wheel until `w` is wholly in view.
    void scrollTo(QWidget& w) {
        auto* area = view->findChild<QScrollArea*>();
        const QPoint centre = area->viewport()->mapToGlobal(area->viewport()->rect().center());
        for (int i = 0; i < 40; ++i) {
            processEventsUntil([] { return false; }, 30);
            const QRect inView = w.visibleRegion().boundingRect();
            if (inView == w.rect()) {
                return;
            }
            const QPoint at = w.mapTo(area->viewport(), QPoint(0, 0));
            const std::string button = at.y() < 0 ? "4" : "5";  // wheel up, wheel down
            Desktop::get().xdotool({"mousemove", std::to_string(centre.x()),
                                    std::to_string(centre.y()), "sleep", "0.05", "click", button});
        }
        ADD_FAILURE() << "could not scroll to " << w.objectName().toStdString();
    }
    // A click in the middle of `w`, with the mouse; a checkbox is clicked on its box.
    void click(QWidget& w) {
        scrollTo(w);
        const QPoint local =
            qobject_cast<QCheckBox*>(&w) != nullptr ? QPoint(8, w.height() / 2) : w.rect().center();
        const QPoint at = w.mapToGlobal(local);
        Desktop::get().xdotool(
            {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    }
    // Opens the picker with a click and moves `downs` entries down, then Return.
    void pick(const char* name, int downs) {
        auto& box = find<QComboBox>(name);
        click(box);
        ASSERT_TRUE(processEventsUntil([&] { return box.view()->isVisible(); }));
        std::vector<std::string> presses{"key", "--delay", "40"};
        for (int i = 0; i < downs; ++i) {
            presses.push_back("Down");
        }
        presses.push_back("Return");
        Desktop::get().xdotool(presses);
        ASSERT_TRUE(processEventsUntil([&] { return !box.view()->isVisible(); }));
    }
    std::string label(const char* name) { return find<QLabel>(name).text().toStdString(); }
    // What the preferences file on disk holds for `key`.
    std::optional<PreferenceStore::Value> onDisk(const std::string& key) {
        PreferenceStore reread(dir.path() / "preferences.json");
        return reread.object(key);
    }
    // Presses and releases an X key code and tells whether the dictation monitor saw a hold.
    bool holdFires(int xKeyCode) {
        const int before = holds;
        Desktop::get().xdotool({"keydown", std::to_string(xKeyCode), "sleep", "0.1", "keyup",
                                std::to_string(xKeyCode)});
        return processEventsUntil([&] { return holds > before; }, 1500);
    }
    std::filesystem::path screenshotPath(const std::string& name) {
        const char* folder = std::getenv("TALVEX_SCREENSHOTS");
        const std::filesystem::path base = folder != nullptr && *folder != '\0'
                                               ? std::filesystem::path(folder)
                                               : dir.path() / "screenshots";
        std::filesystem::create_directories(base);
        return base / (name + ".png");
    }

    Desktop& desktop = Desktop::get();  // first: the Qt application comes before any widget
    TempDir dir;
    std::unique_ptr<PreferenceStore> prefs =
        std::make_unique<PreferenceStore>(dir.path() / "preferences.json");
    QtMainQueue main;
    SerialQueue secretQueue{"keychain-settings"};
    ThreadPool background{"user-initiated", 1};
    std::shared_ptr<APIKeyStore> keys = APIKeyStore::make(
        {std::make_shared<SecretServiceStore>(), service, &main, &background, &secretQueue});
    std::shared_ptr<XdgAutostart> autostart = std::make_shared<XdgAutostart>(
        dir.path() / "config" / "autostart" / "talvex.desktop", "/usr/bin/talvex", "Talvex");
    SystemClock clock;
    X11KeyboardTaps taps{main, std::make_shared<OwnKeyPosts>(clock), Desktop::get().x().display()};
    std::shared_ptr<Hotkey> hotkey = std::make_shared<Hotkey>(61, taps, main);
    std::shared_ptr<Hotkey> writeHotkey = std::make_shared<Hotkey>(-1, taps, main);
    std::shared_ptr<FakeSettingsController> controller = std::make_shared<FakeSettingsController>();
    std::shared_ptr<SettingsModel> model;
    WindowRegistry registry;
    QWidget* window = nullptr;
    SettingsView* view = nullptr;
    int holds = 0;
    LogCapture logs;
};

TEST_F(SettingsWindowX11, KeysDelaysBubbleAndLoginItemChangedWithTheMouseAndKeyboard) {
    EXPECT_TRUE(holdFires(108)) << "Right Alt is the hold-to-talk key";

    pick("hotkey", 4);  // Right Alt -> F13
    EXPECT_EQ(find<QComboBox>("hotkey").currentText().toStdString(), "F13");
    EXPECT_EQ(onDisk(PrefKey::hotkeyCode), 105);
    EXPECT_EQ(hotkey->keyCode(), 105);
    EXPECT_TRUE(holdFires(191)) << "the monitor now watches F13";
    EXPECT_FALSE(holdFires(108)) << "and no longer Right Alt";
    EXPECT_TRUE(logs.contains("hotkey -> F13"));

    auto& paste = find<DelayRow>("pasteLocal");
    click(*paste.upButton());
    ASSERT_TRUE(processEventsUntil([&] { return paste.value() == 60; }));
    EXPECT_EQ(paste.valueLabel()->text().toStdString(), "60 ms");
    EXPECT_EQ(onDisk(PrefKey::pasteDelayLocal), 60);

    pick("bubbleStyle", 1);  // Comic -> Classic
    EXPECT_EQ(onDisk(PrefKey::bubbleStyle), "classic");
    EXPECT_EQ(storedBubbleStyle(*prefs), BubbleStyle::classic);

    auto& login = find<QCheckBox>("launchAtLogin");
    click(login);
    ASSERT_TRUE(processEventsUntil([&] { return login.isChecked(); }));
    EXPECT_TRUE(autostart->isEnabled());
    EXPECT_NE(readFile(autostart->entryFile()).find("Exec=\"/usr/bin/talvex\""), std::string::npos);

    // Write mode on, and the Write key picker offers every key but the hold-to-talk key.
    click(find<QCheckBox>("writeEnabled"));
    ASSERT_TRUE(processEventsUntil([&] { return find<QComboBox>("writeKey").isEnabled(); }));
    pick("writeKey", 2);  // None -> Right Alt -> Right Super
    EXPECT_EQ(onDisk(PrefKey::writeHotkeyCode), 54);
    EXPECT_EQ(writeHotkey->keyCode(), 54);
}

TEST_F(SettingsWindowX11, AKeyIsSavedToAndRemovedFromTheSecretService) {
    auto& row = find<APIKeyField>("apiKeyField");
    click(*row.field());
    ASSERT_TRUE(processEventsUntil([&] { return row.field()->hasFocus(); }));
    Desktop::get().xdotool({"type", "--delay", "20", "sk-ant-typed-1"});
    ASSERT_TRUE(processEventsUntil([&] { return row.input() == "sk-ant-typed-1"; }));
    Desktop::get().xdotool({"key", "Return"});
    ASSERT_TRUE(processEventsUntil([&] { return label("message") == "Saved to keyring."; }));
    EXPECT_EQ(Desktop::get().keyring().lookup(service, "anthropic"), "sk-ant-typed-1");
    EXPECT_EQ(label("keyLine"), "Anthropic API key: stored in keyring \u2713");
    EXPECT_EQ(row.input(), "");

    auto* remove = row.removeButton();
    ASSERT_TRUE(remove->isEnabled());
    click(*remove);
    ASSERT_TRUE(processEventsUntil([&] { return label("message") == "Removed."; }));
    EXPECT_EQ(Desktop::get().keyring().lookup(service, "anthropic"), std::nullopt);
    EXPECT_EQ(label("keyLine"), "Anthropic API key: none (raw text is pasted)");
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("sk-ant-typed-1"), std::string::npos) << line;
    }
}

TEST_F(SettingsWindowX11, ScreenshotsOfTheFourSections) {
    const struct {
        const char* header;
        const char* file;
    } sections[] = {
        {"General", "settings-general"},
        {"Write mode", "settings-write-mode"},
        {"Cleanup", "settings-cleanup"},
        {"Advanced: paste", "settings-paste"},
    };
    for (const auto& s : sections) {
        QWidget* box = nullptr;
        for (QLabel* header : view->findChildren<QLabel*>("sectionHeader")) {
            if (header->text() == QString::fromUtf8(s.header)) {
                box = header->parentWidget();
            }
        }
        ASSERT_NE(box, nullptr) << s.header;
        scrollTo(*box);
        const auto path = screenshotPath(s.file);
        ASSERT_TRUE(box->grab().save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
}

}  // namespace
