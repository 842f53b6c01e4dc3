#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Dictation/platform/Workspace.h"

class XConnection;

// The desktop's applications through EWMH: the frontmost application is the window in
// _NET_ACTIVE_WINDOW with its _NET_WM_PID (0 when the window gives none) and the class of its
// WM_CLASS in place of a bundle identifier; activation is the _NET_ACTIVE_WINDOW client message
// to the window manager. URLs and files open with xdg-open, started without a shell.
// Thread-safe; it keeps a connection of its own and reconnects when the server went away.
class X11Workspace final : public Workspace {
  public:
    // `display` empty: $DISPLAY.
    explicit X11Workspace(std::string display = {});
    ~X11Workspace() override;

    std::optional<FocusTarget> frontmostApplication() override;
    bool activate(std::int32_t pid) override;
    bool hasApplication(std::int32_t pid) override;
    bool open(const std::string& urlOrPath) override;

    // Whether the focused window belongs to process `pid` (this system's own, for the shell).
    bool isFrontmost(std::int32_t pid);

  private:
    XConnection* connection();

    std::string display_;
    std::mutex mutex_;
    std::unique_ptr<XConnection> conn_;
};
