#include "Dictation/settings/CleanupReport.h"

#include <utility>

#include "Dictation/base/Log.h"

CleanupReport::CleanupReport(std::shared_ptr<ReportSheet> sheet,
                             std::shared_ptr<Workspace> workspace, std::string version,
                             std::string os, std::string supportAddress)
    : sheet_(std::move(sheet)),
      workspace_(std::move(workspace)),
      version_(std::move(version)),
      os_(std::move(os)),
      supportAddress_(std::move(supportAddress)) {}

std::string CleanupReport::versionText(const std::string& version, const std::string& build) {
    auto orUnknown = [](const std::string& s) { return s.empty() ? std::string("?") : s; };
    return orUnknown(version) + " (" + orUnknown(build) + ")";
}

ReportSheet::Sheet CleanupReport::sheetFor(bool hasLastDictation) {
    ReportSheet::Sheet sheet;
    sheet.message = Report::sheetTitle;
    sheet.informativeText = hasLastDictation
                                ? Report::sheetNote
                                : Report::sheetNote + "\n\n" + Report::noRecentDictation;
    sheet.checkboxTitle = Report::includeTitle;
    sheet.checkboxEnabled = hasLastDictation;
    sheet.continueTitle = Report::continueTitle;
    sheet.cancelTitle = Report::cancelTitle;
    return sheet;
}

void CleanupReport::run(const std::function<Facts()>& facts) {
    const bool hasLastDictation = facts().lastDictation.has_value();
    // The answer may come after this call; it keeps what it needs.
    sheet_->run(
        sheetFor(hasLastDictation), [facts, workspace = workspace_, version = version_, os = os_,
                                     to = supportAddress_](bool continued, bool checked) {
            if (!continued) {
                log("report a cleanup problem: cancelled");
                return;
            }
            const Facts now = facts();
            const std::optional<Report::Dictation> dictation =
                Report::included(now.lastDictation, checked);
            const std::optional<std::string> skip =
                now.lastSkip.empty() ? std::nullopt : std::optional<std::string>(now.lastSkip);
            const std::string url = Report::mailto(to, version, os, now.engine, skip, dictation);
            log(std::string("report a cleanup problem: mail draft opened (last dictation ") +
                (dictation ? "included" : "not included") + ")");
            workspace->open(url);
        });
}
