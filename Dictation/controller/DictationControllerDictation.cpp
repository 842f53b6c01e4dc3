// After the transcription: the dictation path with its cleanup, and the Write path.
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/controller/DictationController.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupPlan.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/OnDeviceAvailability.h"
#include "DictationKit/Weakly.h"
#include "DictationKit/Write.h"
#include "DictationKit/WriteRunner.h"

void DictationController::transcribed(const std::string& text, HotkeyMode jobMode) {
    if (jobMode == HotkeyMode::write) {
        runWrite(text);
    } else {
        runDictation(text);
    }
}

void DictationController::runDictation(const std::string& transcript) {
    if (transcript.empty()) {
        finish({Status::Kind::nothingHeard});
        return;
    }
    // The replacements are the user's own words: the cleanup, its guards and "Paste raw
    // instead" all start from the replaced transcript.
    const std::string raw = replaced(transcript);
    lastRaw = raw;
    lastWasCleaned = false;

    const CleanupEngine selected = engine;
    const OnDeviceAvailability availability = selected == CleanupEngine::off
                                                  ? OnDeviceAvailability::unsupported
                                                  : onDevice_->availability();
    const bool fits = Cleanup::fitsOnDevice(raw, onDevice_->contextSize());
    const CleanupPlan plan = EngineGate::plan(selected, availability, fits, confirmed(selected));

    if (isCloud(selected) && plan == CleanupPlan::raw(Disclosure::notConfirmed(selected))) {
        askConfirmAfterPaste = selected;
    }
    if (plan.kind == CleanupPlan::Kind::run) {
        status = Status{Status::Kind::cleaningUp};
    }
    const CleanupEngine effective = EngineGate::effective(selected);
    EngineGate::run(
        main_, raw, plan, [this](CleanupEngine e) { return providers_->cleanupProvider(e); },
        Cleanup::timeout,
        weakly(weak_from_this(),
               [raw, effective](DictationController& s, const std::string& after,
                                const std::string& line, const std::optional<CleanupSkip>& skip) {
                   s.cleanupFinished(after, line, skip, raw, effective);
               }));
}

void DictationController::cleanupFinished(const std::string& after, const std::string& line,
                                          const std::optional<CleanupSkip>& skip,
                                          const std::string& raw, CleanupEngine effective) {
    log(line);
    lastDictation = Report::Dictation::after(raw, after, skip);
    if (Report::showsSkipNote(effective, skip)) {
        lastSkip = skip->text();
        skipNote = true;
    }
    if (after.empty()) {
        finish({Status::Kind::onlyFiller});
        return;
    }
    lastWasCleaned = after != raw;
    paste(after, false);
}

std::optional<WriteRefusal> DictationController::writeRefusal() const {
    const CleanupEngine provider = WriteGate::provider(cloudProvider);
    // While the key cache is still loading the key never counts as missing.
    const auto account = keyAccount(provider);
    const bool keyAbsent = keys_->isLoaded() && account && !keys_->cachedKey(*account);
    return WriteGate::refusal(provider, confirmed(provider), keyAbsent);
}

void DictationController::runWrite(const std::string& instruction) {
    if (instruction.empty()) {
        finish({Status::Kind::nothingHeard});
        return;
    }
    if (auto refusal = writeRefusal()) {
        log("write mode: nothing pasted (refused: " + refusalText(*refusal) + ")");
        finish({Status::Kind::ready});
        showNotice(refusal->notice());
        return;
    }
    const CleanupEngine provider = WriteGate::provider(cloudProvider);
    status = Status{Status::Kind::writing};
    WriteRunner::run(
        main_, instruction, providers_->writeProvider(provider), Write::timeout,
        weakly(weak_from_this(),
               [provider](DictationController& s, const std::optional<std::string>& text,
                          const std::string& line, const std::optional<WriteFailure>& failure) {
                   s.writeFinished(text, line, failure, provider);
               }));
}

void DictationController::writeFinished(const std::optional<std::string>& text,
                                        const std::string& line,
                                        const std::optional<WriteFailure>& failure,
                                        CleanupEngine provider) {
    log("provider=" + rawValue(provider) + " " + line);
    if (text) {
        paste(*text, true);
        return;
    }
    const WriteFailure kind = failure.value_or(WriteFailure::failed);
    std::string chosen;
    if (kind == WriteFailure::failed) {
        const auto account = keyAccount(provider);
        const bool keyCached = account && keys_->cachedKey(*account);
        chosen = keyCached || !failure ? ::notice(WriteFailure::failed)
                                       : WriteRefusal::noKey(provider).notice();
    } else {
        chosen = ::notice(kind);
    }
    log("write mode: nothing pasted (" + rawValue(kind) + ")");
    finish({Status::Kind::ready});
    showNotice(chosen);
}
