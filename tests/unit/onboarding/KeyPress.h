#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// Presses and releases `key` on `widget` as the keyboard would: the event goes up to the parents
// while nobody takes it.
inline void pressKey(QWidget* widget, Qt::Key key,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}
