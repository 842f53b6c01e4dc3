// The local paste: write the text with its markers, post the keys after the paste delay, log,
// and put the previous clipboard back after the restore delay.
#include "Dictation/base/Log.h"
#include "Dictation/paste/PasteNotes.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/Pasteboard.h"
#include "DictationKit/ClipboardMarkers.h"

namespace {
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        out += (out.empty() ? "" : ",") + part;
    }
    return out;
}
}  // namespace

void SystemPaster::pasteLocal(const Job& job) {
    const std::int64_t writeStart = now();
    if (usesPrimary(job) && !writePrimary(job)) {
        // Pressing the keys now would paste whatever the selection held before.
        log("paste failed: the primary selection could not be written; no keys posted");
        job->done(PasteOutcome::clipboardFailed);
        return;
    }
    const auto count = writeText(job->text, ClipboardMarkers::forTarget(false, false));
    if (!count) {
        // Pressing the keys now would paste whatever the clipboard held before.
        log("paste failed: the clipboard could not be written; no keys posted");
        restorePrimaryAfter(job, 0);
        job->done(PasteOutcome::clipboardFailed);
        return;
    }
    job->ourCount = *count;
    memo_.wrote(job->ourCount, job->saved);
    job->steps.push_back({"write", now() - writeStart, 0});

    const std::int64_t queuedAt = now();
    after(job->timing.pasteMs, [job, queuedAt](SystemPaster& self) {
        self.pasteQueue().async([job, queuedAt, services = self.devices(),
                                 weak = self.weak_from_this()] {
            job->steps.push_back({"delay", services.main.nowMs() - queuedAt, job->timing.pasteMs});
            const auto run = runPasteKeys(services, job->target, job->method, job->releaseMask);
            services.main.async([weak, job, run] {
                if (auto paster = weak.lock()) {
                    if (run.sameFocus) {
                        paster->finishLocal(job, run);
                    } else {
                        paster->focusMoved(job);
                    }
                }
            });
        });
    });
}

void SystemPaster::focusMoved(const Job& job) {
    // The text stays on the clipboard for the user; the selection is theirs again at once.
    restorePrimaryAfter(job, 0);
    copy(job->text);
    log("paste skipped: focus changed before the keys; text left on the clipboard");
    job->done(PasteOutcome::focusMoved);
}

void SystemPaster::finishLocal(const Job& job, const PasteKeysRun& run) {
    job->hotkeyMs = run.hotkeyMs;
    job->steps.push_back({"hotkey", run.hotkeyMs, 300});
    job->steps.push_back({"focus", run.focusMs, 0});
    job->steps.push_back({"chord", run.chordMs, 0});

    std::vector<std::string> types{PasteboardTypeString};
    for (const auto& marker : ClipboardMarkers::forTarget(false, false)) {
        types.push_back(marker);
    }
    log(PasteNotes::localLine({job->method, run.hotkeyMs, join(types), job->timing.pasteMs,
                               job->timing.restoreMs, job->restore, job->savedCount(), job->source,
                               job->appId, job->keysFrom == PasteKeysFrom::user, job->steps}));
    if (auto slow =
            PasteSteps::slow(job->steps, PasteNotes::slowClipboard(job->slowType, job->source))) {
        log(*slow);
    }
    remember(job);
    job->done(PasteOutcome::pasted);

    restorePrimaryAfter(job, job->timing.restoreMs);
    switch (job->restore) {
        case ClipboardSave::Restore::on:
        case ClipboardSave::Restore::cleared:
        case ClipboardSave::Restore::secret:
            after(job->timing.restoreMs, [job](SystemPaster& self) {
                self.restoreClipboard(job->ourCount, job->restore, job->savedOrEmpty());
            });
            return;
        case ClipboardSave::Restore::unsaved:
            logUnsaved(job->ourCount);
            return;
        case ClipboardSave::Restore::off:
            log("restore off for RDP");
            return;
        case ClipboardSave::Restore::skipped:
            log("restore skipped: nothing saved");
            return;
    }
}
