#pragma once

#include <string>
#include <vector>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/Status.h"

// What the menu-bar icon shows, in order of precedence.
enum class MenuBarIcon { warning, recording, busy, idle };

// A notice outranks a recording, a recording outranks a dictation in progress.
MenuBarIcon menuBarIcon(const std::string& notice, bool isRecording, bool busy);

// The resource base name of an icon's image ("talvex-menubar-idle", …); none for the warning,
// which always uses the desktop's warning symbol.
std::string menuBarImageName(MenuBarIcon icon);

// What choosing a menu row does.
struct MenuAction {
    enum class Kind {
        none,
        openMicrophoneSettings,
        retryDownload,
        chooseEngine,
        pasteRawInstead,
        reportProblem,
        addToVocabulary,
        openSettings,
        openPermissions,
        openLog,
        quit,
    };
    Kind kind = Kind::none;
    // The engine of a `chooseEngine` row.
    CleanupEngine engine = CleanupEngine::off;

    friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

// One row of the menu: an entry, a separator, or a submenu (the "Cleanup" picker) with its rows.
struct MenuRow {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    std::string title;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    // Portable key sequence text ("Ctrl+Q"); empty when none.
    std::string shortcut;
    MenuAction action;
    std::vector<MenuRow> rows;

    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The controller's values the menu is made of.
struct MenuState {
    Status status;
    // The chosen speech model's last download failed.
    bool downloadFailed = false;
    bool lastWasCleaned = false;
    std::string lastSkip;
    CleanupEngine engine = CleanupEngine::claude;
    CleanupEngine cloudProvider = CleanupEngine::claude;
    // The on-device engine can be chosen here (its availability resolved just now).
    bool onDeviceSelectable = false;
    std::string appName;
    // The application the last paste went to without known keys (empty: none).
    std::string pasteKeysApp;
};

// The suffix of the on-device row where that engine cannot be chosen.
inline const std::string onDeviceUnsupportedSuffix =
    " (needs " + std::string(PlatformWords::here().onDeviceNeeds) + ")";

// The menu, top to bottom.
std::vector<MenuRow> menuRows(const MenuState& state);

// The application's name: the display name when there is one, else "Talvex".
std::string applicationName();
