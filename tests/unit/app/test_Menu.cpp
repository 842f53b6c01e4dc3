#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include "Dictation/app/MenuBarImages.h"
#include "Dictation/app/MenuContent.h"
#include "Dictation/app/TrayIcon.h"
#include "Dictation/app/WindowRegistry.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

MenuState ready() {
    MenuState state;
    state.status = Status{Status::Kind::ready};
    state.engine = CleanupEngine::claude;
    state.cloudProvider = CleanupEngine::claude;
    state.onDeviceSelectable = false;
    state.appName = "Talvex";
    return state;
}

std::vector<std::string> titles(const std::vector<MenuRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row.kind == MenuRow::Kind::separator ? "---" : row.title);
    }
    return out;
}

const MenuRow& picker(const std::vector<MenuRow>& rows) {
    for (const auto& row : rows) {
        if (row.kind == MenuRow::Kind::submenu) {
            return row;
        }
    }
    throw std::runtime_error("no picker");
}

TEST(MenuBarIconRule, NoticeOutranksRecordingWhichOutranksBusy) {
    struct Case {
        std::string notice;
        bool recording;
        bool busy;
        MenuBarIcon icon;
    };
    const std::vector<Case> cases{
        {"Mic unavailable", true, false, MenuBarIcon::warning},
        {"Mic unavailable", false, true, MenuBarIcon::warning},
        {"Mic unavailable", false, false, MenuBarIcon::warning},
        {"", true, true, MenuBarIcon::recording},
        {"", true, false, MenuBarIcon::recording},
        {"", false, true, MenuBarIcon::busy},
        {"", false, false, MenuBarIcon::idle},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuBarIcon(c.notice, c.recording, c.busy), c.icon)
            << c.notice << " recording=" << c.recording << " busy=" << c.busy;
    }
    EXPECT_EQ(menuBarImageName(MenuBarIcon::idle), "talvex-menubar-idle");
    EXPECT_EQ(menuBarImageName(MenuBarIcon::recording), "talvex-menubar-recording");
    EXPECT_EQ(menuBarImageName(MenuBarIcon::busy), "talvex-menubar-busy");
}

TEST(MenuContent, EntriesInOrderWithTheirShortcutsAndActions) {
    const auto rows = menuRows(ready());
    EXPECT_EQ(titles(rows),
              (std::vector<std::string>{"Ready", "---", "Cleanup", "Report a cleanup problem\u2026",
                                        "---", "Add to Vocabulary\u2026", "Settings\u2026",
                                        "Permissions\u2026", "Open Log", "---", "Quit Talvex"}));
    EXPECT_FALSE(rows[0].enabled) << "the status is text, not a command";
    EXPECT_EQ(rows[0].action.kind, MenuAction::Kind::none);
    EXPECT_EQ(rows[3].action.kind, MenuAction::Kind::reportProblem);
    EXPECT_TRUE(rows[5].enabled);
    EXPECT_EQ(rows[5].action.kind, MenuAction::Kind::addToVocabulary);
    EXPECT_EQ(rows[6].shortcut, "Ctrl+,");
    EXPECT_EQ(rows[6].action.kind, MenuAction::Kind::openSettings);
    EXPECT_EQ(rows[7].action.kind, MenuAction::Kind::openPermissions);
    EXPECT_EQ(rows[8].action.kind, MenuAction::Kind::openLog);
    EXPECT_EQ(rows[10].shortcut, "Ctrl+Q");
    EXPECT_EQ(rows[10].action.kind, MenuAction::Kind::quit);
}

// The way out of a status sits directly under it, and only while that status holds: the
// microphone settings under a denied microphone, "Retry download" while the chosen model's last
// download failed.
TEST(MenuContent, AWayOutDirectlyUnderTheStatusThatNeedsItOnly) {
    struct Case {
        std::string name;
        Status status;
        bool downloadFailed;
        std::string title;  // of the row under the status; empty: none
        MenuAction::Kind action;
    };
    const std::vector<Case> cases{
        {"microphone denied", Status{Status::Kind::microphoneDenied}, false,
         "Open Microphone Settings\u2026", MenuAction::Kind::openMicrophoneSettings},
        {"download failed", Status{Status::Kind::modelDownloadFailed}, true, "Retry download",
         MenuAction::Kind::retryDownload},
        {"ready", Status{Status::Kind::ready}, false, "", MenuAction::Kind::none},
        {"a message about the microphone", Status::showing("Microphone access denied."), false, "",
         MenuAction::Kind::none},
        {"microphone unavailable", Status{Status::Kind::micUnavailable}, false, "",
         MenuAction::Kind::none},
        {"downloading again", Status::downloading(3), false, "", MenuAction::Kind::none},
    };
    for (const Case& c : cases) {
        MenuState state = ready();
        state.status = c.status;
        state.downloadFailed = c.downloadFailed;
        const auto rows = menuRows(state);
        ASSERT_GE(rows.size(), 3u) << c.name;
        EXPECT_EQ(rows[0].title, statusText(c.status)) << c.name;
        if (c.title.empty()) {
            EXPECT_EQ(rows[1].kind, MenuRow::Kind::separator) << c.name;
            for (const auto& row : rows) {
                EXPECT_NE(row.action.kind, MenuAction::Kind::openMicrophoneSettings) << c.name;
                EXPECT_NE(row.action.kind, MenuAction::Kind::retryDownload) << c.name;
            }
            continue;
        }
        EXPECT_EQ(rows[1].title, c.title) << c.name;
        EXPECT_EQ(rows[1].action.kind, c.action) << c.name;
        EXPECT_TRUE(rows[1].enabled) << c.name;
        EXPECT_EQ(rows[2].kind, MenuRow::Kind::separator) << c.name;
    }
}

// After a paste into an application whose keys nobody knew, a row under the status opens the
// settings where its paste keys are set; the status itself stays as it was.
TEST(MenuContent, ThePasteKeysRowFollowsAPasteIntoAnApplicationWithoutKnownKeys) {
    MenuState state = ready();
    state.pasteKeysApp = "org.example.Notes";
    auto rows = menuRows(state);
    EXPECT_EQ(titles(rows),
              (std::vector<std::string>{
                  "Ready", "Nothing pasted in org.example.Notes? Set its paste keys\u2026", "---",
                  "Cleanup", "Report a cleanup problem\u2026", "---", "Add to Vocabulary\u2026",
                  "Settings\u2026", "Permissions\u2026", "Open Log", "---", "Quit Talvex"}));
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_EQ(rows[1].action.kind, MenuAction::Kind::openSettings);

    // Under a denied microphone it comes after the way out of that.
    state.status = Status{Status::Kind::microphoneDenied};
    rows = menuRows(state);
    EXPECT_EQ(rows[1].action.kind, MenuAction::Kind::openMicrophoneSettings);
    EXPECT_EQ(rows[2].title, "Nothing pasted in org.example.Notes? Set its paste keys\u2026");

    state.pasteKeysApp.clear();
    for (const auto& row : menuRows(state)) {
        EXPECT_EQ(row.title.find("paste keys"), std::string::npos) << row.title;
    }
}

TEST(MenuContent, PasteRawInsteadOnlyAfterACleanedDictation) {
    MenuState state = ready();
    const auto without = titles(menuRows(state));
    EXPECT_EQ(std::count(without.begin(), without.end(), "Paste raw instead"), 0);
    state.lastWasCleaned = true;
    const auto rows = menuRows(state);
    ASSERT_EQ(rows[3].title, "Paste raw instead");
    EXPECT_EQ(rows[3].action.kind, MenuAction::Kind::pasteRawInstead);
    EXPECT_TRUE(rows[3].enabled);
}

TEST(MenuContent, TheSkipLineFollowsAndIsText) {
    MenuState state = ready();
    state.lastWasCleaned = true;
    state.lastSkip = "the reply was cut off";
    const auto rows = menuRows(state);
    EXPECT_EQ(rows[4].title, "Last on-device cleanup skipped: the reply was cut off");
    EXPECT_FALSE(rows[4].enabled);
    EXPECT_EQ(rows[5].action.kind, MenuAction::Kind::reportProblem);
}

TEST(MenuContent, CleanupPickerRowsLabelsAndTheDisabledOnDeviceRow) {
    struct Case {
        CleanupEngine cloud;
        CleanupEngine engine;
        bool onDevice;
        std::vector<std::string> titles;
        std::vector<bool> enabled;
        std::vector<bool> checked;
    };
    const std::vector<Case> cases{
        {CleanupEngine::claude,
         CleanupEngine::claude,
         false,
         {"Cloud: Claude", "On-device (needs a local model)", "Off (raw)"},
         {true, false, true},
         {true, false, false}},
        {CleanupEngine::openai,
         CleanupEngine::off,
         false,
         {"Cloud: OpenAI", "On-device (needs a local model)", "Off (raw)"},
         {true, false, true},
         {false, false, true}},
        {CleanupEngine::claude,
         CleanupEngine::onDevice,
         true,
         {"Cloud: Claude", "On-device", "Off (raw)"},
         {true, true, true},
         {false, true, false}},
        // A cloud provider that is no cloud engine shows Claude.
        {CleanupEngine::off,
         CleanupEngine::off,
         true,
         {"Cloud: Claude", "On-device", "Off (raw)"},
         {true, true, true},
         {false, false, true}},
    };
    for (const auto& c : cases) {
        MenuState state = ready();
        state.cloudProvider = c.cloud;
        state.engine = c.engine;
        state.onDeviceSelectable = c.onDevice;
        const MenuRow cleanup = picker(menuRows(state));
        EXPECT_EQ(cleanup.title, "Cleanup");
        EXPECT_EQ(titles(cleanup.rows), c.titles);
        std::vector<bool> enabled;
        std::vector<bool> checked;
        for (const auto& row : cleanup.rows) {
            enabled.push_back(row.enabled);
            checked.push_back(row.checked);
            EXPECT_EQ(row.action.kind, MenuAction::Kind::chooseEngine);
        }
        EXPECT_EQ(enabled, c.enabled) << c.titles[0];
        EXPECT_EQ(checked, c.checked) << c.titles[0];
        EXPECT_EQ(cleanup.rows[1].action.engine, CleanupEngine::onDevice);
    }
}

class TrayIconTest : public ::testing::Test {
  protected:
    QApplication& app = qtTestApp();
    std::vector<MenuAction> chosen;
    TrayIcon tray{[this](const MenuAction& a) { chosen.push_back(a); }};

    QAction* find(QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(TrayIconTest, TheMenuShowsTheRowsAndHandsOverTheirActions) {
    MenuState state = ready();
    state.lastWasCleaned = true;
    tray.update(menuRows(state), MenuBarIcon::idle);
    QMenu& menu = tray.menu();
    ASSERT_EQ(menu.actions().size(), 12);
    EXPECT_EQ(menu.actions()[0]->text(), "Ready");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    QAction* quit = find(menu, "Quit Talvex");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    find(menu, "Paste raw instead")->trigger();
    QMenu* cleanup = find(menu, "Cleanup")->menu();
    ASSERT_NE(cleanup, nullptr);
    QAction* onDevice = find(*cleanup, "On-device (needs a local model)");
    ASSERT_NE(onDevice, nullptr);
    EXPECT_FALSE(onDevice->isEnabled());
    EXPECT_TRUE(find(*cleanup, "Cloud: Claude")->isChecked());
    find(*cleanup, "Off (raw)")->trigger();
    find(menu, "Add to Vocabulary\u2026")->trigger();
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0].kind, MenuAction::Kind::pasteRawInstead);
    EXPECT_EQ(chosen[1], (MenuAction{MenuAction::Kind::chooseEngine, CleanupEngine::off}));
    EXPECT_EQ(chosen[2].kind, MenuAction::Kind::addToVocabulary);

    // A new state rebuilds the menu: the entry goes.
    state.lastWasCleaned = false;
    state.status = Status{Status::Kind::recording};
    tray.update(menuRows(state), MenuBarIcon::recording);
    EXPECT_EQ(find(menu, "Paste raw instead"), nullptr);
    EXPECT_EQ(menu.actions()[0]->text(), "Recording\u2026");
    EXPECT_EQ(tray.icon(), MenuBarIcon::recording);
    EXPECT_FALSE(tray.trayIcon().icon().isNull());

    // A failed download offers its retry directly under the status.
    state.status = Status{Status::Kind::modelDownloadFailed};
    state.downloadFailed = true;
    tray.update(menuRows(state), MenuBarIcon::idle);
    QAction* retry = find(menu, "Retry download");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(menu.actions()[1], retry);
    EXPECT_TRUE(retry->isEnabled());
    retry->trigger();
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_EQ(chosen[3].kind, MenuAction::Kind::retryDownload);
}

// While a model downloads the status changes every percent; the entries (and an open submenu)
// stay, only the status reads anew. Any other change rebuilds the menu.
TEST_F(TrayIconTest, ANewStatusAloneKeepsTheEntries) {
    MenuState state = ready();
    state.status = Status::downloading(1);
    tray.update(menuRows(state), MenuBarIcon::busy);
    QMenu& menu = tray.menu();
    const QPointer<QAction> status = menu.actions()[0];
    const QPointer<QMenu> cleanup = find(menu, "Cleanup")->menu();
    ASSERT_TRUE(cleanup);

    state.status = Status::downloading(2);
    tray.update(menuRows(state), MenuBarIcon::busy);
    EXPECT_TRUE(status && cleanup) << "the entries were rebuilt";
    EXPECT_EQ(menu.actions()[0]->text(), "Downloading model\u2026 2%");
    EXPECT_EQ(tray.trayIcon().toolTip(), "Downloading model\u2026 2%");
    EXPECT_EQ(menu.windowTitle(), "Downloading model\u2026 2%");

    state.status = Status{Status::Kind::ready};
    state.lastWasCleaned = true;
    tray.update(menuRows(state), MenuBarIcon::idle);
    EXPECT_FALSE(status) << "a new entry needs a new menu";
    EXPECT_EQ(menu.actions()[0]->text(), "Ready");
    EXPECT_NE(find(menu, "Paste raw instead"), nullptr);
}

// On a desktop with no bubble the live preview borrows the tooltip: a new status meanwhile does
// not take it back, and the end of the preview gives back the newest status.
TEST_F(TrayIconTest, ThePreviewBorrowsTheTooltipAndGivesBackTheNewestStatus) {
    MenuState state = ready();
    tray.update(menuRows(state), MenuBarIcon::idle);
    ASSERT_EQ(tray.trayIcon().toolTip(), "Ready");

    PreviewToolTip& tip = tray;
    tip.showPreview("Listening…");
    EXPECT_EQ(tray.trayIcon().toolTip(), "Listening…");
    state.status = Status{Status::Kind::recording};
    tray.update(menuRows(state), MenuBarIcon::recording);
    EXPECT_EQ(tray.trayIcon().toolTip(), "Listening…");
    EXPECT_EQ(tray.menu().windowTitle(), "Recording…");
    tip.showPreview("hello there");
    EXPECT_EQ(tray.trayIcon().toolTip(), "hello there");

    state.status = Status{Status::Kind::transcribing};
    tray.update(menuRows(state), MenuBarIcon::busy);
    tip.endPreview();
    EXPECT_EQ(tray.trayIcon().toolTip(), tray.menu().actions()[0]->text());
    EXPECT_EQ(tray.trayIcon().toolTip(), "Transcribing…");

    // The status follows again.
    state.status = Status{Status::Kind::ready};
    tray.update(menuRows(state), MenuBarIcon::idle);
    EXPECT_EQ(tray.trayIcon().toolTip(), "Ready");
}

TEST_F(TrayIconTest, SettingsTwiceGivesOneWindow) {
    WindowRegistry registry;
    tray.update(menuRows(ready()), MenuBarIcon::idle);
    int created = 0;
    TrayIcon wired([&](const MenuAction& a) {
        if (a.kind == MenuAction::Kind::openSettings) {
            registry.openWindow("settings", "Talvex Settings", [&] {
                ++created;
                return std::make_unique<QWidget>();
            });
        }
    });
    wired.update(menuRows(ready()), MenuBarIcon::idle);
    find(wired.menu(), "Settings\u2026")->trigger();
    QWidget* first = registry.window("settings");
    registry.closeWindow("settings");
    find(wired.menu(), "Settings\u2026")->trigger();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(registry.window("settings"), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(TrayIconTest, OurImagesWithTheirDoubleSizeElseTheDesktopSymbol) {
    for (const auto icon : {MenuBarIcon::idle, MenuBarIcon::recording, MenuBarIcon::busy}) {
        EXPECT_TRUE(hasOwnMenuBarImage(icon)) << menuBarImageName(icon);
        const QIcon image = menuBarImage(icon);
        EXPECT_EQ(image.availableSizes().size(), 2);
        EXPECT_TRUE(image.isMask());
    }
    EXPECT_FALSE(hasOwnMenuBarImage(MenuBarIcon::warning));

    // Only the plain file, no @2x: no image of our own for that state.
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QFile::copy(":/talvex/talvex-menubar-idle.png", folder + "/talvex-menubar-idle.png");
    EXPECT_FALSE(hasOwnMenuBarImage(MenuBarIcon::idle, folder));
    // A file that does not decode counts as missing.
    QFile::copy(":/talvex/talvex-menubar-idle.png", folder + "/talvex-menubar-busy.png");
    QFile broken(folder + "/talvex-menubar-busy@2x.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();
    EXPECT_FALSE(hasOwnMenuBarImage(MenuBarIcon::busy, folder));
    QFile::copy(":/talvex/talvex-menubar-idle@2x.png", folder + "/talvex-menubar-idle@2x.png");
    EXPECT_TRUE(hasOwnMenuBarImage(MenuBarIcon::idle, folder));
}

}  // namespace
