#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/app/WindowRegistry.h"
#include "Dictation/controller/StartupServices.h"
#include "Dictation/platform/Alerts.h"

// The start-up's windows through the window registry ("firstRunKey", "hotkeys", "permissions")
// and its alerts as message boxes. The views come from the given factories.
class QtStartupWindows final : public StartupWindows {
  public:
    struct Views {
        std::function<std::unique_ptr<QWidget>(CleanupEngine)> firstRunKey;
        WindowRegistry::Content hotkeys;
        WindowRegistry::Content permissions;
    };
    // The window titles.
    static inline const std::string firstRunKeyTitle = "Turn on cleanup";
    static inline const std::string hotkeysTitle = "Choose your keys";

    QtStartupWindows(WindowRegistry& registry, Alerts& alerts, Views views);

    void openFirstRunKey(CleanupEngine engine, OnClose onClose) override;
    void openHotkeys(OnClose onClose) override;
    void openPermissions(const std::string& title) override;
    bool permissionsOpen() override;
    void alert(const std::string& message, const std::string& informative) override;

  private:
    WindowRegistry& registry_;
    Alerts& alerts_;
    Views views_;
};
