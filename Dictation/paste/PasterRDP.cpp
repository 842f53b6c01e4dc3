// The Remote Desktop paste: the text is promised so every read by the client is seen; the
// system may bring itself and then the client to the front; the keys go 50 ms after the client
// asked for the list of types, at most 150 ms after the write or the refocus; the previous
// clipboard comes back once the client has read the text after the keys.
#include "Dictation/base/Log.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/paste/PasteNotes.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/Pasteboard.h"
#include "Dictation/platform/ThisApplication.h"
#include "Dictation/platform/Workspace.h"

namespace {
const std::string droppedLine = "rdp refocus: dropped, a newer paste started";
}  // namespace

void SystemPaster::pasteRDP(const Job& job) {
    const bool refocus = services_.preferences.optionalBoolean(PrefKey::refocusRemoteDesktop)
                             .value_or(RDPSync::refocusDefault);
    if (currentRDP_) {
        currentRDP_->over = true;
    }
    auto rdp =
        std::make_shared<RDPPaste>(job->text, job->savedOrEmpty(), job->restore, services_.main);
    const std::weak_ptr<SystemPaster> weak = weak_from_this();
    rdp->onRead = [weak](RDPPaste& paste, RDPSync::Read read) {
        if (auto self = weak.lock()) {
            self->rdpRead(paste, read);
        }
    };
    rdp->onFinished = [weak](RDPPaste& finished) {
        if (auto self = weak.lock(); self && self->currentRDP_.get() == &finished) {
            self->currentRDP_ = nullptr;
        }
    };

    const std::int64_t writeStart = now();
    PasteboardItem item;
    item.setDataProvider(rdp, {PasteboardTypeString});
    if (!services_.pasteboard->writeObjects({item})) {
        log("paste failed: the clipboard could not be written; no keys posted");
        job->done(PasteOutcome::clipboardFailed);
        return;
    }
    rdp->ourCount = services_.pasteboard->changeCount();
    job->ourCount = rdp->ourCount;
    job->writeMs = now() - writeStart;
    job->steps.push_back({"write", job->writeMs, 0});

    currentRDP_ = rdp;
    memo_.wrote(rdp->ourCount, job->saved);
    rdp->onChord = [weak, job, weakRDP = std::weak_ptr<RDPPaste>(rdp)](const std::string& reason) {
        auto self = weak.lock();
        auto paste = weakRDP.lock();
        if (self && paste) {
            self->rdpKeys(job, paste, reason);
        }
    };

    if (!refocus) {
        scheduleKeys(rdp);
        return;
    }
    if (!job->target || !services_.workspace->hasApplication(job->target->pid)) {
        log("rdp refocus skipped: no target app");
        scheduleKeys(rdp);
        return;
    }
    if (services_.thisApplication->hasVisibleMainWindow()) {
        // Bringing this system forward would bring that window forward too.
        log("rdp refocus skipped: a Talvex window is open");
        scheduleKeys(rdp);
        return;
    }
    rdp->refocusing = true;
    const std::int64_t startMs = rdp->sinceStart();
    services_.thisApplication->activateIgnoringOtherApps();
    refocusSelf(job, rdp, startMs);
}

void SystemPaster::refocusSelf(const Job& job, const std::shared_ptr<RDPPaste>& rdp,
                               std::int64_t startMs) {
    if (rdp->over) {
        log(droppedLine);
        return;
    }
    const auto step =
        RDPSync::poll(startMs, rdp->sinceStart(), services_.thisApplication->isActive(),
                      RDPSync::refocusSelfMaxMs);
    if (step.kind == RDPSync::Poll::Kind::again) {
        after(RDPSync::refocusPollMs,
              [job, rdp, startMs](SystemPaster& self) { self.refocusSelf(job, rdp, startMs); });
        return;
    }
    after(RDPSync::refocusGapMs, [job, rdp, startMs, step](SystemPaster& self) {
        self.refocusTarget(job, rdp, startMs, step);
    });
}

void SystemPaster::refocusTarget(const Job& job, const std::shared_ptr<RDPPaste>& rdp,
                                 std::int64_t startMs, RDPSync::Poll selfStep) {
    if (rdp->over) {
        log(droppedLine);
        return;
    }
    const std::int64_t targetStart = rdp->sinceStart();
    services_.workspace->activate(job->target->pid);
    lookForTarget(job, rdp, startMs, selfStep, targetStart);
}

void SystemPaster::lookForTarget(const Job& job, const std::shared_ptr<RDPPaste>& rdp,
                                 std::int64_t startMs, RDPSync::Poll selfStep,
                                 std::int64_t targetStart) {
    if (rdp->over) {
        log(droppedLine);
        return;
    }
    const auto front = services_.workspace->frontmostApplication();
    const bool frontmost = front && front->pid == job->target->pid;
    const auto targetStep =
        RDPSync::poll(targetStart, rdp->sinceStart(), frontmost, RDPSync::refocusTargetMaxMs);
    if (targetStep.kind == RDPSync::Poll::Kind::again) {
        after(RDPSync::refocusPollMs,
              [job, rdp, startMs, selfStep, targetStart](SystemPaster& self) {
                  self.lookForTarget(job, rdp, startMs, selfStep, targetStart);
              });
        return;
    }
    const std::int64_t endMs = rdp->sinceStart();
    log(RDPSync::refocusLog(startMs, selfStep, targetStep, endMs));
    rdp->refocusMs = endMs;
    rdp->refocusing = false;
    scheduleKeys(rdp);
}

void SystemPaster::scheduleKeys(const std::shared_ptr<RDPPaste>& rdp) {
    rdp->readyMs = rdp->sinceStart();
    checkKeys(rdp);
}

void SystemPaster::checkKeys(const std::shared_ptr<RDPPaste>& rdp) {
    if (rdp->over || rdp->chordSent || !rdp->readyMs) {
        return;
    }
    const std::int64_t nowMs = rdp->sinceStart();
    const auto formatsMs = rdp->formatsMs();
    const auto decision = RDPSync::keys(*rdp->readyMs, formatsMs, nowMs);
    if (decision.kind == RDPSync::Keys::Kind::wait) {
        // A formats request meanwhile checks again sooner.
        after(decision.ms - nowMs, [rdp](SystemPaster& self) { self.checkKeys(rdp); });
        return;
    }
    rdp->chordSent = true;
    rdp->keysDueMs = decision.ms;
    if (rdp->onChord) {
        rdp->onChord(
            RDPSync::chordReason(decision, *rdp->readyMs, formatsMs, rdp->refocusMs.has_value()));
    }
}

void SystemPaster::rdpKeys(const Job& job, const std::shared_ptr<RDPPaste>& rdp,
                           const std::string& reason) {
    job->steps.push_back({"delay", rdp->sinceStart() - job->writeMs, rdp->keysDueMs});
    pasteQueue().async([job, rdp, reason, services = devices(), weak = weak_from_this()] {
        const auto run = runPasteKeys(services, job->target, job->method, job->releaseMask);
        services.main.async([weak, job, rdp, reason, run] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (run.sameFocus) {
                self->finishRDP(job, rdp, reason, run);
                return;
            }
            rdp->over = true;
            if (rdp->refocusMs) {
                log("rdp refocus: the target is not frontmost at the chord; no keys (focus "
                    "changed path)");
            }
            self->focusMoved(job);
        });
    });
}

void SystemPaster::finishRDP(const Job& job, const std::shared_ptr<RDPPaste>& rdp,
                             const std::string& reason, const PasteKeysRun& run) {
    const std::int64_t chordMs = run.postedAt - rdp->t0;
    job->hotkeyMs = run.hotkeyMs;
    job->steps.push_back({"hotkey", run.hotkeyMs, 300});
    job->steps.push_back({"focus", run.focusMs, 0});
    job->steps.push_back({"chord", run.chordMs, 0});
    log(PasteNotes::rdpLine({job->method, run.hotkeyMs, PasteboardTypeString, reason, chordMs,
                             job->restore, job->savedCount(), job->source, job->appId,
                             job->keysFrom == PasteKeysFrom::user, job->steps}));
    if (auto slow =
            PasteSteps::slow(job->steps, PasteNotes::slowClipboard(job->slowType, job->source))) {
        log(*slow);
    }
    remember(job);
    job->done(PasteOutcome::pasted);

    // The client reads as soon as the paste key reaches it, while the key releases are still
    // being posted: its reads count from the first event of the chord.
    rdp->chordMs = chordMs - run.chordMs;
    logReads(*rdp);
    decide(rdp);
    after(RDPSync::preChordRestoreMs + 10, [rdp](SystemPaster& self) { self.decide(rdp); });
    after(RDPSync::postChordWindowMs + 10, [rdp](SystemPaster& self) { self.decide(rdp); });
}

void SystemPaster::logReads(RDPPaste& rdp) {
    for (; rdp.readsLogged < rdp.reads.size(); ++rdp.readsLogged) {
        if (!rdp.over && !rdp.decided) {
            log(RDPSync::readLog(rdp.reads[rdp.readsLogged], rdp.chordMs, rdp.refocusMs,
                                 rdp.refocusing));
        }
    }
}

void SystemPaster::rdpRead(RDPPaste& rdp, RDPSync::Read read) {
    rdp.reads.push_back(read);
    // A read while the keys are being posted is logged once they are out, against their time.
    if (!rdp.chordSent || rdp.chordMs) {
        logReads(rdp);
    }
    if (read.ask == RDPSync::Ask::formats) {
        checkKeys(rdp.shared_from_this());
    }
    decide(rdp.shared_from_this());
}

void SystemPaster::decide(const std::shared_ptr<RDPPaste>& rdp) {
    if (rdp->over || !rdp->chordMs || rdp->decided) {
        return;
    }
    const std::int64_t nowMs = rdp->sinceStart();
    const auto decision = RDPSync::restore(*rdp->chordMs, rdp->reads, nowMs);
    const auto line = RDPSync::log(decision, *rdp->chordMs);
    if (!line) {
        return;  // a later read or check decides
    }
    rdp->decided = true;

    // A secret goes through the restore's timing too: our text is cleared, nothing put back.
    const bool restores = rdp->restore == ClipboardSave::Restore::on ||
                          rdp->restore == ClipboardSave::Restore::secret;
    if (!restores) {
        log(*line + " (restore=" + rawValue(rdp->restore) + ": nothing to put back)");
        switch (rdp->restore) {
            case ClipboardSave::Restore::skipped:
            case ClipboardSave::Restore::cleared:
                log("restore skipped: nothing saved");
                break;
            case ClipboardSave::Restore::off:
                log("restore off for RDP");
                break;
            case ClipboardSave::Restore::unsaved:
                logUnsaved(rdp->ourCount);
                break;
            case ClipboardSave::Restore::on:
            case ClipboardSave::Restore::secret:
                break;
        }
        return;
    }
    log(*line);
    if (decision.kind == RDPSync::Restore::Kind::none ||
        decision.kind == RDPSync::Restore::Kind::failed) {
        clearLater(rdp->ourCount);
        return;
    }
    after(std::max<std::int64_t>(decision.ms - nowMs, 0), [rdp](SystemPaster& self) {
        self.restoreClipboard(rdp->ourCount, rdp->restore, rdp->saved);
    });
}
