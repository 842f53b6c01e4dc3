#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Dictation/platform/Workspace.h"

// The desktop's applications on KDE Plasma, from KWin itself: a small KWin script, loaded over
// D-Bus, reports the active window (its process and, as the identifier, its resource class: the
// app id of a Wayland window, the class of an XWayland window's WM_CLASS in lower case) and the
// processes that have windows, to an object of our own connection. The latest report is kept
// here, so frontmostApplication() and hasApplication() answer at once from any thread.
// Activation loads a second script that asks us for the process and activates its window.
// Only calls from the connection that owns org.kde.KWin are taken. D-Bus runs on a thread of its
// own; when KWin leaves the bus nothing is frontmost (logged once) until it comes back, and the
// script is loaded again then. The scripts are unloaded when this goes.
class KWinWorkspace final : public Workspace {
  public:
    // `busAddress` empty: the session bus.
    explicit KWinWorkspace(std::shared_ptr<Workspace> opener, std::string busAddress = {});
    ~KWinWorkspace() override;
    KWinWorkspace(const KWinWorkspace&) = delete;
    KWinWorkspace& operator=(const KWinWorkspace&) = delete;

    std::optional<FocusTarget> frontmostApplication() override;
    bool activate(std::int32_t pid) override;
    bool hasApplication(std::int32_t pid) override;
    bool open(const std::string& urlOrPath) override;

    // Whether the focus script has reported since KWin (last) appeared.
    bool reporting();

    // What the scripts reported, and whether KWin is on the bus. Guarded by `mutex`.
    struct Reports {
        std::mutex mutex;
        bool kwin = false;
        bool reported = false;
        std::optional<FocusTarget> active;
        std::set<std::int32_t> windows;
        std::int32_t pendingActivation = 0;
    };

  private:
    class Bus;

    std::shared_ptr<Workspace> opener_;
    Reports reports_;
    std::unique_ptr<Bus> bus_;
    std::thread thread_;
};
