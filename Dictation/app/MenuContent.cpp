#include "Dictation/app/MenuContent.h"

#include "Dictation/base/BuildInfo.h"
#include "DictationKit/Report.h"

MenuBarIcon menuBarIcon(const std::string& notice, bool isRecording, bool busy) {
    if (!notice.empty()) {
        return MenuBarIcon::warning;
    }
    if (isRecording) {
        return MenuBarIcon::recording;
    }
    return busy ? MenuBarIcon::busy : MenuBarIcon::idle;
}

std::string menuBarImageName(MenuBarIcon icon) {
    switch (icon) {
        case MenuBarIcon::recording:
            return "talvex-menubar-recording";
        case MenuBarIcon::busy:
            return "talvex-menubar-busy";
        case MenuBarIcon::idle:
            return "talvex-menubar-idle";
        case MenuBarIcon::warning:
            break;
    }
    return "";
}

namespace {

MenuRow separator() {
    return MenuRow{MenuRow::Kind::separator, "", true, false, false, "", {}, {}};
}

MenuRow text(std::string title) {
    return MenuRow{MenuRow::Kind::item, std::move(title), false, false, false, "", {}, {}};
}

MenuRow command(std::string title, MenuAction::Kind action, std::string shortcut = "") {
    return MenuRow{MenuRow::Kind::item,
                   std::move(title),
                   true,
                   false,
                   false,
                   std::move(shortcut),
                   MenuAction{action, CleanupEngine::off},
                   {}};
}

MenuRow engineRow(CleanupEngine engine, const MenuState& state) {
    MenuRow row = command("", MenuAction::Kind::chooseEngine);
    row.action.engine = engine;
    row.checkable = true;
    row.checked = engine == state.engine;
    if (isCloud(engine)) {
        row.title = "Cloud: " + label(engine);
    } else if (engine == CleanupEngine::onDevice) {
        row.title = label(engine);
        if (!state.onDeviceSelectable) {
            row.title += onDeviceUnsupportedSuffix;
            row.enabled = false;
        }
    } else {
        row.title = label(engine);
    }
    return row;
}

}  // namespace

std::vector<MenuRow> menuRows(const MenuState& state) {
    std::vector<MenuRow> rows;
    rows.push_back(text(statusText(state.status)));
    // Denied microphone access is the one status that offers a way out below it.
    if (state.status.kind == Status::Kind::microphoneDenied) {
        rows.push_back(
            command("Open Microphone Settings\u2026", MenuAction::Kind::openMicrophoneSettings));
    }
    if (state.downloadFailed) {
        rows.push_back(command("Retry download", MenuAction::Kind::retryDownload));
    }
    // After a paste into an application whose paste keys nobody knew: where to set them, in
    // case the ordinary keys did not paste there.
    if (!state.pasteKeysApp.empty()) {
        rows.push_back(
            command("Nothing pasted in " + state.pasteKeysApp + "? Set its paste keys\u2026",
                    MenuAction::Kind::openSettings));
    }
    rows.push_back(separator());

    MenuRow picker{MenuRow::Kind::submenu, "Cleanup", true, false, false, "", {}, {}};
    for (const CleanupEngine engine : choices(state.cloudProvider)) {
        picker.rows.push_back(engineRow(engine, state));
    }
    rows.push_back(std::move(picker));
    if (state.lastWasCleaned) {
        rows.push_back(command("Paste raw instead", MenuAction::Kind::pasteRawInstead));
    }
    if (!state.lastSkip.empty()) {
        rows.push_back(text(Report::lastSkipLine(state.lastSkip)));
    }
    rows.push_back(command(Report::menuTitle, MenuAction::Kind::reportProblem));
    rows.push_back(separator());

    rows.push_back(command("Add to Vocabulary\u2026", MenuAction::Kind::addToVocabulary));
    rows.push_back(command("Settings\u2026", MenuAction::Kind::openSettings, "Ctrl+,"));
    rows.push_back(command("Permissions\u2026", MenuAction::Kind::openPermissions));
    rows.push_back(command("Open Log", MenuAction::Kind::openLog));
    rows.push_back(separator());
    rows.push_back(command("Quit " + state.appName, MenuAction::Kind::quit, "Ctrl+Q"));
    return rows;
}

std::string applicationName() {
    const std::string name = BuildInfo::displayName;
    return name.empty() ? "Talvex" : name;
}
