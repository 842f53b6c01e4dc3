#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "Dictation/app/AppContext.h"
#include "DictationKit/CleanupEngine.h"

class LivePreview;
class PreviewToolTip;

// The views other parts of the application plug into the shell. Each factory is called once,
// the first time its window opens (the registry keeps the window for the run); every one is
// set.
struct ApplicationViews {
    using View = std::function<std::unique_ptr<QWidget>(AppContext&)>;

    // Window "settings", opened by "Settings…".
    View settings;
    // Window "permissions", opened by "Permissions…", the set-up and a refused dictation.
    View permissions;
    // Window "firstRunKey" for the controller's engine at the time it first opens.
    std::function<std::unique_ptr<QWidget>(AppContext&, CleanupEngine)> firstRunKey;
    // Window "hotkeys" of the onboarding.
    View hotkeys;
    // The live preview with its bubble. Made before the controller, so only the main queue, the
    // preferences and the tray icon's tooltip (for a desktop with no bubble) are given.
    std::function<std::shared_ptr<LivePreview>(MainQueue&, PreferenceStore&, PreviewToolTip&)>
        livePreview;
    // The menu's "Report a cleanup problem…" (runs on the main queue after the menu closed).
    std::function<void(AppContext&)> reportProblem;
};
