#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Dictation/platform/Workspace.h"

class SwayIpc;

// The desktop's applications on sway, from its IPC window tree: the frontmost application is
// the focused window with its pid and, as the identifier in place of a bundle identifier, its
// app_id (a native Wayland window) or the class of its WM_CLASS (an XWayland window).
// Activation is sway's `[pid=N] focus`. URLs and files open through `opener`.
// Thread-safe; it keeps a connection of its own and reconnects when sway went away.
class SwayWorkspace final : public Workspace {
  public:
    // `socketPath` empty: $SWAYSOCK.
    SwayWorkspace(std::shared_ptr<Workspace> opener, std::string socketPath = {});
    ~SwayWorkspace() override;

    std::optional<FocusTarget> frontmostApplication() override;
    bool activate(std::int32_t pid) override;
    bool hasApplication(std::int32_t pid) override;
    bool open(const std::string& urlOrPath) override;

  private:
    SwayIpc* connection();

    std::shared_ptr<Workspace> opener_;
    std::string socketPath_;
    std::mutex mutex_;
    std::unique_ptr<SwayIpc> ipc_;
};
