#pragma once

#include "DictationKit/CleanupEngine.h"

// Which cloud confirmation dialog to show: the cleanup dialog or the Write-mode dialog.
enum class ConsentDialog { cleanup, write };

// The dialogs and windows the controller opens. Main thread only.
class AppWindows {
  public:
    virtual ~AppWindows() = default;
    // Runs the cloud confirmation dialog of `dialog` for the cloud engine `engine`. The
    // controller's `confirming` is set while it is open; its answer clears it.
    virtual void cloudConfirmation(CleanupEngine engine, ConsentDialog dialog) = 0;
    // Opens (or brings forward) the permissions window.
    virtual void openPermissions() = 0;
};
