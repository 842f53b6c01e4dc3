#pragma once

#include <cstdint>
#include <optional>

#include "DictationKit/FocusTarget.h"

// The applications around a paste, as the Paster sees them. Main thread only.
class PasteWorkspace {
  public:
    virtual ~PasteWorkspace() = default;
    // The frontmost application now, or nothing when there is none.
    virtual std::optional<FocusTarget> frontmostApplication() = 0;
    // Whether an application with this process identifier is running.
    virtual bool isRunning(std::int32_t pid) = 0;
    // Asks that application to come to the front; it may follow some milliseconds later, or not.
    virtual void activate(std::int32_t pid) = 0;
    // Brings this system to the front, ignoring other applications.
    virtual void activateSelf() = 0;
    // Whether this system is the active application.
    virtual bool isActive() = 0;
    // Whether a window of this system is visible and can become the main window.
    virtual bool hasMainWindow() = 0;
};
