// The process entry of the talvex application.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "Dictation/app/AppContext.h"
#include "Dictation/app/AppSettingsController.h"
#include "Dictation/app/Application.h"
#include "Dictation/app/ApplicationViews.h"
#include "Dictation/app/Forget.h"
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
#include "Dictation/platform/linux/SecretServiceStore.h"
#include "Dictation/platform/linux/X11Compositing.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/platform/linux/wayland/LayerShellOverlay.h"
#include "Dictation/platform/linux/wayland/PlatformSession.h"
#include "Dictation/platform/linux/wayland/SwayFocusedArea.h"
#include "Dictation/preview/AppLivePreview.h"
#include "Dictation/preview/NoLivePreview.h"
#include "Dictation/preview/OverlayPreviewBubble.h"
#include "Dictation/preview/ToolTipPreviewBubble.h"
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

// The settings window and the report on the running application, saying where the preview
// shows on this desktop when it is not a bubble.
SettingsWindows settingsWindows(AppContext& c, std::optional<std::string> previewPlace) {
    return {c.main,       c.prefs,
            c.app,        c.startup,
            c.keys,       c.models,
            c.workspace,  c.thisApplication,
            c.localModel, std::move(previewPlace),
            c.hotkeyNote};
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

// Where the focus is, for the bubble on the layer shell: sway's focused window and output; on
// other compositors the primary screen, whose bottom centre the bubble then takes.
std::optional<OverlayPreviewBubble::FocusedArea> focusedArea() {
    if (const auto area = swayFocusedArea()) {
        const auto rect = [](const SwayTree::Rect& r) {
            return QRect(r.x, r.y, r.width, r.height);
        };
        OverlayPreviewBubble::FocusedArea focused{rect(area->output), std::nullopt};
        if (area->window) {
            focused.window = rect(*area->window);
        }
        return focused;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return OverlayPreviewBubble::FocusedArea{screen->geometry(), std::nullopt};
    }
    return std::nullopt;
}

// The views of the other windows. The bubble never takes the focus: an override-redirect X11
// window, or a layer surface on a Wayland compositor; on a desktop with neither (GNOME) its texts
// show in the tray icon's tooltip.
ApplicationViews views(const PlatformBackends::Choices& backends) {
    const PlatformBackends::Backend bubble = backends.backend(PlatformBackends::Concern::bubble);
    const std::optional<std::string> previewPlace = PlatformBackends::previewPlace(backends);
    ApplicationViews views;
    views.livePreview = [bubble](MainQueue& main, PreferenceStore& prefs,
                                 PreviewToolTip& toolTip) -> std::shared_ptr<LivePreview> {
        switch (bubble) {
            case PlatformBackends::Backend::x11: {
                auto compositing = std::make_shared<X11Compositing>();
                return makeAppLivePreview(main, prefs,
                                          [compositing] { return compositing->managerRunning(); });
            }
            case PlatformBackends::Backend::layerShell:
                return makeAppLivePreview(main, prefs,
                                          std::make_unique<OverlayPreviewBubble>(
                                              prefs, LayerShellOverlay::open(), focusedArea));
            case PlatformBackends::Backend::tray:
                return makeAppLivePreview(main, prefs,
                                          std::make_unique<ToolTipPreviewBubble>(toolTip));
            default:
                return std::make_shared<NoLivePreview>();
        }
    };
    views.settings = [previewPlace](AppContext& c) {
        return settingsWindows(c, previewPlace).settings();
    };
    views.reportProblem = [](AppContext& c) { settingsWindows(c, std::nullopt).report(); };
    views.firstRunKey = [](AppContext& c, CleanupEngine e) { return onboarding(c).firstRunKey(e); };
    views.hotkeys = [](AppContext& c) { return onboarding(c).hotkeys(); };
    views.permissions = [](AppContext& c) { return onboarding(c).permissionsView(); };
    return views;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine::Action action = CommandLine::forUser(
        CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), BuildInfo::version),
        ::geteuid());
    if (action.kind == CommandLine::Action::Kind::forget) {
        SecretServiceStore secrets;
        return Forget::run(Forget::standardPlaces(), secrets, std::cout, std::cerr);
    }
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

    const PlatformBackends::SessionFacts session = PlatformSession::detect();
    const PlatformBackends::Choices backends = PlatformBackends::choose(session);
    // The user's own choice of Qt platform wins (an empty one counts as none).
    const char* userPlatform = std::getenv("QT_QPA_PLATFORM");
    if (userPlatform == nullptr || *userPlatform == '\0') {
        if (const auto platform = PlatformBackends::qtPlatform(session, backends)) {
            // Before Qt or any other thread starts.
            ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        }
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
        Application application(views(backends), backends);
        const TriggerServer triggers(TriggerSocket::defaultPath(BuildInfo::appId),
                                     application.context().main,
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
