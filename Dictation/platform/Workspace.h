#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DictationKit/FocusTarget.h"

// The other applications of the desktop. Callable from any thread.
class Workspace {
  public:
    virtual ~Workspace() = default;
    // The application whose window has the focus; none when no window has it (or there is no
    // window manager to say).
    virtual std::optional<FocusTarget> frontmostApplication() = 0;
    // Whether this desktop tells which application has the focus at all: when it does not,
    // frontmostApplication() is always none and says nothing about the focus. Most desktops do.
    virtual bool tellsFocus() const { return true; }
    // Asks the application with that process identifier to come to the front; it may do so some
    // milliseconds later, or not at all. False when no window of it was found.
    virtual bool activate(std::int32_t pid) = 0;
    // Whether the application with that process identifier has a window activate() can find.
    virtual bool hasApplication(std::int32_t pid) = 0;
    // Opens a URL or a file with the user's default application for it; false when that could
    // not be started. Nothing waits for the application.
    virtual bool open(const std::string& urlOrPath) = 0;
};
