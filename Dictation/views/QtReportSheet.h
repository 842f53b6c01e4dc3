#pragma once

#include "Dictation/platform/ThisApplication.h"
#include "Dictation/settings/ReportSheet.h"

// The report's confirmation as a message box with a checkbox under its texts; the buttons keep
// their order, Escape and the close button stand for the second. Main thread only.
class QtReportSheet final : public ReportSheet {
  public:
    explicit QtReportSheet(ThisApplication& application);
    void run(const Sheet& sheet,
             const std::function<void(bool continued, bool checked)>& answered) override;

  private:
    ThisApplication& application_;
};
