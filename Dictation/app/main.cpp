// The process entry of the talvex application.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "Dictation/app/AppContext.h"
#include "Dictation/app/AppSettingsController.h"
#include "Dictation/app/Application.h"
#include "Dictation/app/ApplicationViews.h"
#include "Dictation/app/MenuContent.h"
#include "Dictation/app/OnboardingWindows.h"
#include "Dictation/app/QuitOnSignal.h"
#include "Dictation/app/SettingsWindows.h"
#include "Dictation/app/SingleInstance.h"
#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/X11Compositing.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/preview/AppLivePreview.h"
#include "DictationKit/CommandLine.h"

namespace {

// Tells the user something in a message that closes by itself, and on standard error.
int tell(const std::string& text, int code) {
    std::fprintf(stderr, "%s\n", text.c_str());
    QMessageBox box(QMessageBox::Information, QString::fromStdString(applicationName()),
                    QString::fromStdString(text));
    QTimer::singleShot(5000, &box, &QMessageBox::accept);
    box.exec();
    return code;
}

// The settings window and the report on the running application.
SettingsWindows settingsWindows(AppContext& c) {
    return {c.main,      c.prefs,           c.app,       c.startup, c.keys, c.models,
            c.workspace, c.thisApplication, c.localModel};
}

// The onboarding windows on the running application. The hotkeys window's settings model
// never reports a problem (only the settings window offers that).
OnboardingWindows onboarding(AppContext& c) {
    return {c.main,
            c.prefs,
            c.app,
            c.startup,
            c.keys,
            c.permissions,
            std::make_shared<AppSettingsController>(c.app, c.startup, c.models, [] {}),
            std::make_shared<XdgAutostart>()};
}

// The views of the other windows.
ApplicationViews views() {
    ApplicationViews views;
    views.livePreview = [](MainQueue& main, PreferenceStore& prefs) {
        auto compositing = std::make_shared<X11Compositing>();
        return makeAppLivePreview(main, prefs,
                                  [compositing] { return compositing->managerRunning(); });
    };
    views.settings = [](AppContext& c) { return settingsWindows(c).settings(); };
    views.reportProblem = [](AppContext& c) { settingsWindows(c).report(); };
    views.firstRunKey = [](AppContext& c, CleanupEngine e) { return onboarding(c).firstRunKey(e); };
    views.hotkeys = [](AppContext& c) { return onboarding(c).hotkeys(); };
    views.permissions = [](AppContext& c) { return onboarding(c).permissionsView(); };
    return views;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine::Action action =
        CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), BuildInfo::version);
    if (action.kind != CommandLine::Action::Kind::run) {
        std::fputs(action.text.c_str(),
                   action.kind == CommandLine::Action::Kind::print ? stdout : stderr);
        return action.exitCode;
    }
    registerDefaultPreferences();
    forgetUnofferedHotkeys(PreferenceStore::standard());

    QApplication qt(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(BuildInfo::appId));
    // No display name: Qt would append it to every window title ("Talvex Settings — Talvex").
    QApplication::setDesktopFileName(QString::fromStdString(BuildInfo::appId));
    // A tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultLockFile(BuildInfo::appId));
    if (!instance.acquired()) {
        return tell(applicationName() + " is already running.", 0);
    }

    QuitOnSignal quitOnSignal;
    int code = 0;
    try {
        Application application(views());
        code = application.run();
    } catch (const std::exception& e) {
        log(std::string("start failed: ") + e.what());
        code = tell(e.what(), 1);
    }
    EventLog::shared().flush();
    return code;
}
