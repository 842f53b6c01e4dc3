#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDevice>

// The one Qt application of a unit-test program, created on first use on the calling (main)
// thread. Widgets draw offscreen: no display is needed.
inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "talvex-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Qt's list of input devices must outlive the application: the keyboard device that a
        // key event creates is the application's child and leaves that list when it goes.
        QInputDevice::devices();
        static QApplication instance(argc, argv);
        return &instance;
    }();
    return *app;
}

// Runs the Qt event loop until `done()` holds or `limitMs` of real time pass; returns whether it
// held. `done` is asked once a turn and never again once it holds, so it may keep state (a
// window's rectangle seen the same twice running).
inline bool processEventsUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= limitMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
