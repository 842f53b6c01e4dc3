// The process entry of the talvex application.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "Dictation/app/MenuContent.h"
#include "Dictation/app/QtMainQueue.h"
#include "Dictation/app/QtThisApplication.h"
#include "Dictation/app/SingleInstance.h"
#include "Dictation/app/TrayIcon.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/core/BuildInfo.h"
#include "Dictation/core/Log.h"
#include "Dictation/platform/linux/X11Workspace.h"
#include "Dictation/settings/PreferenceStore.h"
#include "Dictation/settings/Preferences.h"

namespace {

// Tells the user that Talvex already runs, in a message that closes by itself.
int alreadyRunning() {
    const std::string text = applicationName() + " is already running.";
    std::fprintf(stderr, "%s\n", text.c_str());
    QMessageBox box(QMessageBox::Information, QString::fromStdString(applicationName()),
                    QString::fromStdString(text));
    QTimer::singleShot(5000, &box, &QMessageBox::accept);
    box.exec();
    return 0;
}

// A window whose own view has not been built yet.
std::unique_ptr<QWidget> placeholder(const char* text) {
    auto label = std::make_unique<QLabel>(QString::fromUtf8(text));
    label->setMargin(24);
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    registerDefaultPreferences();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(BuildInfo::appId));
    QApplication::setApplicationDisplayName(QString::fromStdString(applicationName()));
    QApplication::setDesktopFileName(QString::fromStdString(BuildInfo::appId));
    // A tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultLockFile(BuildInfo::appId));
    if (!instance.acquired()) {
        return alreadyRunning();
    }

    QtMainQueue main;
    WindowRegistry registry;
    QtThisApplication thisApplication(main, registry);
    X11Workspace workspace;
    const std::string name = applicationName();

    TrayIcon tray([&](const MenuAction& action) {
        switch (action.kind) {
            case MenuAction::Kind::openSettings:
                openWindow("settings", name + " Settings", [] { return placeholder("Settings"); });
                break;
            case MenuAction::Kind::openPermissions:
                openWindow("permissions", name + " Permissions",
                           [] { return placeholder("Permissions"); });
                break;
            case MenuAction::Kind::openLog:
                workspace.open(logFileURL().string());
                break;
            case MenuAction::Kind::quit:
                QApplication::quit();
                break;
            default:
                break;
        }
    });

    MenuState state;
    state.status = "Starting\u2026";
    state.engine = storedCleanupEngine(PreferenceStore::standard()).value_or(CleanupEngine::off);
    state.cloudProvider =
        storedCloudProvider(PreferenceStore::standard()).value_or(CleanupEngine::claude);
    state.appName = name;
    tray.update(menuRows(state), menuBarIcon("", false, false));
    tray.show();
    main.async([] { log("launch " + std::string(BuildInfo::appId)); });

    const int code = QApplication::exec();
    EventLog::shared().flush();
    return code;
}
