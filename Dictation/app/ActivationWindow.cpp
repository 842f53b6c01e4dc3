#include "Dictation/app/ActivationWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

ActivationWindow::ActivationWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Talvex"));
    setFixedSize(1, 1);
}

void ActivationWindow::activate() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().topLeft());
    }
    show();
    raise();
    activateWindow();
}

bool ActivationWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        hide();
    }
    return QWidget::event(event);
}
