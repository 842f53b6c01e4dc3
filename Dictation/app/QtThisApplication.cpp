#include "Dictation/app/QtThisApplication.h"

#include <QApplication>

QtThisApplication::QtThisApplication(MainQueue& main, const WindowRegistry& registry)
    : main_(main), registry_(registry) {}

bool QtThisApplication::isActive() {
    bool active = false;
    main_.sync([&] { active = QApplication::activeWindow() != nullptr; });
    return active;
}

void QtThisApplication::activateIgnoringOtherApps() {
    main_.sync([&] {
        if (QWidget* active = QApplication::activeWindow()) {
            active->raise();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &helper_ && window->isVisible() && !window->isMinimized() &&
                window->windowType() == Qt::Window) {
                window->raise();
                window->activateWindow();
                return;
            }
        }
        helper_.activate();
    });
}

bool QtThisApplication::hasVisibleMainWindow() {
    bool visible = false;
    main_.sync([&] { visible = registry_.hasVisibleMainWindow(); });
    return visible;
}
