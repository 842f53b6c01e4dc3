#include "Dictation/app/QtStartupWindows.h"

QtStartupWindows::QtStartupWindows(WindowRegistry& registry, Alerts& alerts, Views views)
    : registry_(registry), alerts_(alerts), views_(std::move(views)) {}

void QtStartupWindows::openFirstRunKey(CleanupEngine engine, OnClose onClose) {
    registry_.openWindow("firstRunKey", firstRunKeyTitle,
                         [this, engine] { return views_.firstRunKey(engine); });
    registry_.onWindowClose("firstRunKey", std::move(onClose));
}

void QtStartupWindows::openHotkeys(OnClose onClose) {
    registry_.openWindow("hotkeys", hotkeysTitle, views_.hotkeys);
    registry_.onWindowClose("hotkeys", std::move(onClose));
}

void QtStartupWindows::openPermissions(const std::string& title) {
    registry_.openWindow("permissions", title, views_.permissions);
}

bool QtStartupWindows::permissionsOpen() {
    return registry_.isOpen("permissions");
}

void QtStartupWindows::alert(const std::string& message, const std::string& informative) {
    alerts_.run(Alert{message, informative, {{"OK", true}}, 0}, [](std::size_t) {});
}
