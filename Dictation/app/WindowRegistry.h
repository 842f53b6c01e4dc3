#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/app/RegisteredWindow.h"

// Every window of the system (settings, permissions, onboarding) is opened through the registry:
// created once, kept for the whole run, and brought to the front each time it is opened.
// One registry serves the process; it lives while the Qt application does. Main thread only.
class WindowRegistry {
  public:
    using Content = std::function<std::unique_ptr<QWidget>()>;

    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The registry of the process, or none before the shell has made it.
    static WindowRegistry* shared();

    // Shows the window registered under `id`, creating it from `content` (centred, titled
    // `title`) on first use; later calls do not use `content`. The window comes to the front,
    // activated.
    void openWindow(const std::string& id, const std::string& title, const Content& content);
    // Calls `callback` once, queued on the main queue, the next time the window registered under
    // `id` closes; it replaces a callback registered earlier. Nothing when there is no such
    // window.
    void onWindowClose(const std::string& id, std::function<void()> callback);
    // Closes (hides) the window registered under `id`, if any; it stays registered.
    void closeWindow(const std::string& id);

    // The window registered under `id`, or none.
    QWidget* window(const std::string& id) const;
    // The window is open: shown, possibly minimised.
    bool isOpen(const std::string& id) const;
    // A registered window is visible and not minimised, so it can become the main window.
    bool hasVisibleMainWindow() const;

  private:
    void closed(const std::string& id);

    std::map<std::string, std::unique_ptr<RegisteredWindow>> windows_;
    std::map<std::string, std::function<void()>> closeCallbacks_;
};

// The process-wide registry's operations; each does nothing when there is no registry.
void openWindow(const std::string& id, const std::string& title,
                const WindowRegistry::Content& content);
void onWindowClose(const std::string& id, std::function<void()> callback);
void closeWindow(const std::string& id);
