#pragma once

// This system as an application among others. The shell provides it: a tray application has no
// window of its own, so it activates itself by focusing a small helper window.
class ThisApplication {
  public:
    virtual ~ThisApplication() = default;
    // One of this system's windows has the input focus.
    virtual bool isActive() = 0;
    // Brings this system to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // A window of this system is visible and can become the main window (the bubble never can).
    virtual bool hasVisibleMainWindow() = 0;
};
