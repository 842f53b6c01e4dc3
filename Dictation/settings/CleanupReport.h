#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Dictation/platform/Workspace.h"
#include "Dictation/settings/ReportSheet.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/Report.h"

// The cleanup problem report: asks whether the last dictation goes along, then opens a mail
// draft to the support address with the user's mail application. Nothing is sent here.
// Main thread only.
class CleanupReport {
  public:
    // What the report reads from the controller, when the alert shows and when it is answered.
    struct Facts {
        std::optional<Report::Dictation> lastDictation;
        CleanupEngine engine = CleanupEngine::off;
        // Empty when no on-device cleanup was skipped.
        std::string lastSkip;
    };

    // `version` and `os` are the texts of the draft's body (see versionText).
    CleanupReport(std::shared_ptr<ReportSheet> sheet, std::shared_ptr<Workspace> workspace,
                  std::string version, std::string os,
                  std::string supportAddress = Report::supportAddress);

    // "1.2.0 (42)": the version and the build number, each "?" when missing.
    static std::string versionText(const std::string& version, const std::string& build);
    // The alert for a controller with or without a last dictation.
    static ReportSheet::Sheet sheetFor(bool hasLastDictation);

    // Shows the alert; on Continue builds the draft and opens it.
    void run(const std::function<Facts()>& facts);

  private:
    std::shared_ptr<ReportSheet> sheet_;
    std::shared_ptr<Workspace> workspace_;
    std::string version_;
    std::string os_;
    std::string supportAddress_;
};
