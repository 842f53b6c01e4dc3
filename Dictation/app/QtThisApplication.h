#pragma once

#include "Dictation/app/ActivationWindow.h"
#include "Dictation/app/WindowRegistry.h"
#include "Dictation/platform/ThisApplication.h"
#include "DictationKit/Dispatch.h"

// This system as an application on the desktop: active when one of its windows has the focus;
// it activates a registered window that is showing, else its helper window. Callable from any
// thread: work off the main thread waits for the main thread.
class QtThisApplication final : public ThisApplication {
  public:
    QtThisApplication(MainQueue& main, const WindowRegistry& registry);

    bool isActive() override;
    void activateIgnoringOtherApps() override;
    bool hasVisibleMainWindow() override;

    const ActivationWindow& helperWindow() const { return helper_; }

  private:
    MainQueue& main_;
    const WindowRegistry& registry_;
    ActivationWindow helper_;
};
