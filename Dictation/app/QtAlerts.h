#pragma once

#include "Dictation/platform/Alerts.h"
#include "Dictation/platform/ThisApplication.h"
#include "DictationKit/Dispatch.h"

// Modal alerts as message boxes, queued on the main queue; the buttons keep the given order.
class QtAlerts final : public Alerts {
  public:
    QtAlerts(MainQueue& main, ThisApplication& application);
    void run(Alert alert, std::function<void(std::size_t)> answered) override;

  private:
    void show(const Alert& alert, const std::function<void(std::size_t)>& answered);

    MainQueue& main_;
    ThisApplication& application_;
};
