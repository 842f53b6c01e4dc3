#pragma once

#include <memory>
#include <vector>

#include "Dictation/app/AppContext.h"
#include "Dictation/app/ApplicationViews.h"
#include "Dictation/app/MenuContent.h"
#include "Dictation/app/QtAlerts.h"
#include "Dictation/app/QtMainQueue.h"
#include "Dictation/app/StatusTrace.h"
#include "Dictation/app/TrayIcon.h"
#include "Dictation/app/WindowRegistry.h"
#include "DictationKit/PlatformBackends.h"
#include "DictationKit/Subscription.h"
#include "DictationKit/Trigger.h"

// The running application: every real piece made and handed to the controller and its
// start-up, the tray icon with its menu following the controller, and the menu's actions.
// Made on the main thread after the Qt application and the default preferences, and destroyed
// before the Qt application goes.
class Application {
  public:
    // The views other parts plug in (see ApplicationViews.h), on the platform backends chosen
    // for this desktop (by default X11's).
    explicit Application(ApplicationViews views,
                         const PlatformBackends::Choices& choices = PlatformBackends::choose({}));
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the tray icon, launches the controller once the event loop runs, and runs the event
    // loop until the application quits; the controller's termination runs on the way out.
    int run();

    // What the windows work with.
    AppContext& context() { return *context_; }
    TrayIcon& tray() { return tray_; }
    // The controller's values the menu is built from, read now.
    MenuState menuState() const;
    // Does what choosing a menu row asks for.
    void act(const MenuAction& action);
    // A press, release or toggle from the trigger command, taken by the key it names as if the
    // key itself had gone down or up; false when that key is off.
    bool trigger(const Trigger::Request& request);

  private:
    struct Parts;
    void openSettings();
    // The one-line window that adds a term to the vocabulary.
    void openAddToVocabulary();
    void openPermissions();
    void watchController();
    // Rebuilds the menu and the icon once, on the main queue, after a burst of changes.
    void scheduleRefresh();
    void refresh(bool force = false);

    ApplicationViews views_;
    QtMainQueue main_;
    WindowRegistry registry_;
    // Before the parts: the live preview may show in its tooltip until the controller goes.
    TrayIcon tray_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<AppContext> context_;
    bool refreshPending_ = false;
    // The status lines for scripts and tests ($TALVEX_STATUS_FILE), when asked for.
    std::unique_ptr<StatusTrace> statusTrace_;
    std::vector<Subscription> controllerWatches_;
};
