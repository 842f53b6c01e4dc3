#include "Dictation/app/SettingsWindows.h"

#include "Dictation/app/AppSettingsController.h"
#include "Dictation/base/BuildInfo.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/platform/linux/OSVersion.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/settings/CleanupReport.h"
#include "Dictation/settings/SettingsModel.h"
#include "Dictation/views/LocalModelRow.h"
#include "Dictation/views/QtReportSheet.h"
#include "Dictation/views/SettingsView.h"

std::shared_ptr<SettingsController> SettingsWindows::controller() const {
    // A copy of this (references and shared pointers that live for the run) runs the report.
    const SettingsWindows windows = *this;
    return std::make_shared<AppSettingsController>(
        app, startup, models, [windows] { windows.main.async([windows] { windows.report(); }); });
}

std::shared_ptr<LoginItem> SettingsWindows::loginItem() {
    return std::make_shared<XdgAutostart>();
}

std::unique_ptr<QWidget> SettingsWindows::settings() const {
    auto model = SettingsModel::create({prefs, main, keys, loginItem(), controller()});
    const std::shared_ptr<Workspace> opener = workspace;
    auto view = std::make_unique<SettingsView>(
        std::move(model), [opener](const std::string& url) { opener->open(url); },
        localModel ? std::make_unique<LocalModelRow>(localModel, main) : nullptr);
    if (previewPlace) {
        view->showPreviewPlace(*previewPlace);
    }
    view->showHotkeyNote(hotkeyNote);
    return view;
}

void SettingsWindows::report() const {
    CleanupReport report(std::make_shared<QtReportSheet>(*thisApplication), workspace,
                         CleanupReport::versionText(BuildInfo::version, BuildInfo::buildNumber),
                         osVersionString());
    const std::shared_ptr<DictationController> controller = app;
    report.run([controller] {
        return CleanupReport::Facts{controller->lastDictation, controller->engine.get(),
                                    controller->lastSkip.get()};
    });
}
