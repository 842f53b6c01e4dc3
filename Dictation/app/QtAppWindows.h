#pragma once

#include <functional>
#include <memory>

#include "Dictation/controller/AppWindows.h"
#include "Dictation/controller/OnDeviceService.h"
#include "Dictation/platform/Alerts.h"

class Startup;

// The controller's dialogs on the desktop: the two cloud confirmation dialogs as alerts (queued
// on the main queue, the application activated first) whose answers go to the start-up, and the
// permissions window.
class QtAppWindows final : public AppWindows {
  public:
    QtAppWindows(Alerts& alerts, OnDeviceService& onDevice, std::function<void()> openPermissions);

    // The start-up that takes the answers; made after the controller, so given later.
    void setStartup(std::weak_ptr<Startup> startup) { startup_ = std::move(startup); }

    void cloudConfirmation(CleanupEngine engine, ConsentDialog dialog) override;
    void openPermissions() override { openPermissions_(); }

    // The alerts of the two dialogs for the cloud engine `engine`.
    static Alert cleanupAlert(CleanupEngine engine, bool onDeviceSelectable);
    static Alert writeAlert(CleanupEngine engine);

  private:
    Alerts& alerts_;
    OnDeviceService& onDevice_;
    std::function<void()> openPermissions_;
    std::weak_ptr<Startup> startup_;
};
