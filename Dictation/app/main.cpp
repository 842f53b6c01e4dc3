// The process entry of the talvex application.
#include <cstdio>
#include <cstdlib>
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
#include "Dictation/app/TriggerClient.h"
#include "Dictation/app/TriggerServer.h"
#include "Dictation/app/TriggerSocket.h"
#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/X11Compositing.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/platform/linux/wayland/PlatformSession.h"
#include "Dictation/preview/AppLivePreview.h"
#include "Dictation/preview/NoLivePreview.h"
#include "DictationKit/CommandLine.h"
#include "DictationKit/PlatformBackends.h"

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

// The views of the other windows. The bubble is an X11 window (override-redirect, so it never
// takes the focus); where there is no X11 display it is not shown.
ApplicationViews views(bool bubble) {
    ApplicationViews views;
    views.livePreview = [bubble](MainQueue& main,
                                 PreferenceStore& prefs) -> std::shared_ptr<LivePreview> {
        if (!bubble) {
            return std::make_shared<NoLivePreview>();
        }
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
    if (action.kind == CommandLine::Action::Kind::trigger) {
        const TriggerClient::Result sent =
            TriggerClient::send(TriggerSocket::defaultPath(BuildInfo::appId), action.request);
        std::fputs(sent.message.c_str(), stderr);
        return sent.ok ? 0 : 1;
    }
    if (action.kind != CommandLine::Action::Kind::run) {
        std::fputs(action.text.c_str(),
                   action.kind == CommandLine::Action::Kind::print ? stdout : stderr);
        return action.exitCode;
    }
    registerDefaultPreferences();
    forgetUnofferedHotkeys(PreferenceStore::standard());

    const PlatformBackends::Choices backends = PlatformBackends::choose(PlatformSession::detect());
    const bool bubble =
        backends.backend(PlatformBackends::Concern::bubble) == PlatformBackends::Backend::x11;
    // The windows and the bubble go to XWayland in a Wayland session, where the bubble can be a
    // window that never takes the focus; the user's own choice of Qt platform wins.
    if (bubble && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // Before Qt or any other thread starts.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);  // NOLINT(concurrency-mt-unsafe)
    }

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

    log(PlatformBackends::logLine(backends));
    for (const auto& line : PlatformBackends::limitLines(backends)) {
        log("platform: " + line);
    }

    QuitOnSignal quitOnSignal;
    int code = 0;
    try {
        Application application(views(bubble), backends);
        const TriggerServer triggers(TriggerSocket::defaultPath(BuildInfo::appId),
                                     [&application](const Trigger::Request& request) {
                                         return application.trigger(request);
                                     });
        code = application.run();
    } catch (const std::exception& e) {
        log(std::string("start failed: ") + e.what());
        code = tell(e.what(), 1);
    }
    EventLog::shared().flush();
    return code;
}
