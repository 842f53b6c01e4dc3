#include "Dictation/controller/DictationController.h"

#include <string>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/AppPasteKeys.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/PasteFocus.h"
#include "DictationKit/PasteText.h"
#include "DictationKit/SafeText.h"
#include "DictationKit/Weakly.h"

namespace {

const Status ready{Status::Kind::ready};
constexpr std::int64_t noticeMs = 4000;
constexpr std::int64_t confirmAfterPasteMs = 500;

// The engine at creation: the stored one, else off in raw mode, else Claude.
CleanupEngine initialEngine(const PreferenceStore& prefs) {
    if (auto stored = storedCleanupEngine(prefs)) {
        return *stored;
    }
    return prefs.boolean(PrefKey::rawMode) ? CleanupEngine::off : CleanupEngine::claude;
}

// The Write provider at creation: the stored cloud provider, else OpenAI when that is the stored
// engine, else Claude.
CleanupEngine initialCloudProvider(const PreferenceStore& prefs) {
    if (auto stored = storedCloudProvider(prefs)) {
        return *stored;
    }
    return storedCleanupEngine(prefs) == CleanupEngine::openai ? CleanupEngine::openai
                                                               : CleanupEngine::claude;
}

}  // namespace

std::shared_ptr<DictationController> DictationController::create(Services services) {
    std::shared_ptr<DictationController> state(new DictationController(std::move(services)));
    state->paster_->setHotkeyCodeSource(
        [weak = std::weak_ptr<DictationController>(state)]() -> std::int64_t {
            auto self = weak.lock();
            return self ? self->currentHotkeyCode() : -1;
        });
    state->watchVocabulary();
    return state;
}

DictationController::DictationController(Services services)
    : hotkey(std::move(services.hotkey)),
      writeHotkey(std::move(services.writeHotkey)),
      recorder(std::move(services.recorder)),
      whisperQueue(std::move(services.whisperQueue)),
      preview(std::move(services.preview)),
      main_(services.main),
      prefs_(services.prefs),
      paster_(std::move(services.paster)),
      permissions_(std::move(services.permissions)),
      workspace_(std::move(services.workspace)),
      sounds_(std::move(services.sounds)),
      windows_(std::move(services.windows)),
      keys_(std::move(services.keys)),
      onDevice_(std::move(services.onDevice)),
      providers_(std::move(services.providers)) {
    engine.set(initialEngine(prefs_));
    cloudProvider.set(initialCloudProvider(prefs_));
    pressStart = main_.clock().wallNow();
}

bool DictationController::hotkeyActive() const {
    return hotkey->running();
}

Status DictationController::readyStatus() const {
    // Where the desktop offers no key watch, the trigger command is the hotkey: nothing to wait
    // for.
    return hotkeyActive() || !hotkey->watchable() ? ready : Status{Status::Kind::hotkeyOff};
}

std::int64_t DictationController::currentHotkeyCode() const {
    return mode == HotkeyMode::write ? writeHotkey->keyCode() : hotkey->keyCode();
}

void DictationController::installHotkeyCallbacks() {
    const std::weak_ptr<DictationController> weak = weak_from_this();
    auto when = [weak](HotkeyMode only, void (DictationController::*action)()) {
        return weakly(weak, [only, action](DictationController& s) {
            if (s.mode == only) {
                (s.*action)();
            }
        });
    };
    auto down = [weak](HotkeyMode m) {
        return weakly(weak, [m](DictationController& s) { s.keyDown(m); });
    };
    hotkey->onDown = down(HotkeyMode::dictate);
    hotkey->onUp = when(HotkeyMode::dictate, &DictationController::stopRecording);
    hotkey->onCancel = when(HotkeyMode::dictate, &DictationController::cancelRecording);
    // Both monitors' taps see the same Escape where they see it at all: one is enough.
    hotkey->onEscape = weakly(weak, [](DictationController& s) { s.cancelTranscription(); });
    writeHotkey->onDown = down(HotkeyMode::write);
    writeHotkey->onUp = when(HotkeyMode::write, &DictationController::stopRecording);
    writeHotkey->onCancel = when(HotkeyMode::write, &DictationController::cancelRecording);
}

void DictationController::playSound(SoundEvent event) {
    if (prefs_.boolean(PrefKey::sounds)) {
        sounds_->play(event);
    }
}

bool DictationController::confirmed(CleanupEngine e) const {
    return !isCloud(e) || prefs_.boolean(CloudConsent::prefKey(e));
}

std::string DictationController::refusalText(const WriteRefusal& refusal) {
    const std::string kind = refusal.kind == WriteRefusal::Kind::noKey ? "noKey" : "notConfirmed";
    return kind + "(" + rawValue(refusal.provider) + ")";
}

void DictationController::finish(const Status& next) {
    bubble().hide();
    busy = false;
    status = next;
    if (skipNote) {
        skipNote = false;
        if (next == ready) {
            const Status skipped{Status::Kind::cleanupSkipped};
            status = skipped;
            afterWeakly(main_, static_cast<std::int64_t>(Report::skippedStatusSeconds * 1000),
                        weak_from_this(), [skipped](DictationController& s) {
                            if (s.status.get() == skipped) {
                                s.status = ready;
                            }
                        });
        }
    }
    if (auto due = std::exchange(askConfirmAfterPaste, std::nullopt)) {
        afterWeakly(main_, confirmAfterPasteMs, weak_from_this(),
                    [e = *due](DictationController& s) {
                        s.askCloudConfirmation(e, ConsentDialog::cleanup);
                    });
    }
}

void DictationController::showNotice(const std::string& text) {
    playSound(SoundEvent::refusal);
    if (status.get().kind != Status::Kind::notice) {
        beneathNotice_ = status;
    }
    notice = text;
    status = Status::showing(text);
    bubble().show(text);
    afterWeakly(main_, noticeMs, weak_from_this(),
                [text](DictationController& s) { s.clearNotice(text); });
}

void DictationController::clearNotice(const std::string& text) {
    if (notice.get() != text) {
        return;
    }
    notice = "";
    if (!isRecording && !busy) {
        bubble().hide();
    }
    if (status.get() == Status::showing(text)) {
        status = busy ? beneathNotice_ : readyStatus();
    }
}

void DictationController::askCloudConfirmation(CleanupEngine e, ConsentDialog dialog) {
    if (!isCloud(e) || prefs_.boolean(CloudConsent::prefKey(e)) || confirming) {
        return;
    }
    confirming = true;
    asyncWeakly(main_, weak_from_this(),
                [e, dialog](DictationController& s) { s.windows_->cloudConfirmation(e, dialog); });
}

void DictationController::pasteRawInstead() {
    if (busy || isRecording || lastRaw.get().empty()) {
        return;
    }
    mode = HotkeyMode::dictate;
    busy = true;
    pasteTarget = workspace_->frontmostApplication();
    log("paste raw instead");
    lastWasCleaned = false;
    paste(lastRaw, false);
}

void DictationController::paste(const std::string& text, bool keepLineBreaks) {
    // Whatever a model or the transcriber produced, nothing that can drive a terminal or
    // reorder the text on screen reaches the clipboard.
    const SafeText::Cleaned safe = SafeText::forPaste(text);
    if (safe.removed > 0) {
        log("paste: removed " + std::to_string(safe.removed) + " unsafe characters");
    }
    const std::string shaped = keepLineBreaks ? safe.text : PasteText::singleLine(safe.text);
    const std::int64_t start = main_.nowMs();
    if (!pasteKeysApp.get().empty()) {
        pasteKeysApp = "";
    }
    if (!permissions_->accessibilityTrusted()) {
        paster_->copy(shaped);
        finish({permissions_->pasteKeysFromDesktop() ? Status::Kind::copiedPressPaste
                                                     : Status::Kind::copiedNoAccessibility});
        return;
    }
    if (!PasteFocus::unchanged(pasteTarget, workspace_->frontmostApplication(),
                               workspace_->tellsFocus())) {
        paster_->copy(shaped);
        log("paste skipped: focus changed since the hotkey was released; text left on the "
            "clipboard");
        finish({Status::Kind::focusChanged});
        return;
    }
    const std::int64_t preMs = main_.nowMs() - start;
    const auto front = workspace_->frontmostApplication();
    const auto appId = front ? front->appId : std::nullopt;
    unknownKeysApp_ =
        AppPasteKeys::choiceWanted(appId, storedPastePlan(prefs_, appId)) ? *appId : "";
    paster_->paste(shaped, pasteTarget, preMs,
                   weakly(weak_from_this(), [](DictationController& s, PasteOutcome outcome) {
                       s.pasteFinished(outcome);
                   }));
}

void DictationController::pasteFinished(PasteOutcome outcome) {
    pasteKeysApp = outcome == PasteOutcome::pasted ? std::exchange(unknownKeysApp_, "") : "";
    switch (outcome) {
        case PasteOutcome::pasted:
            finish(ready);
            return;
        case PasteOutcome::focusMoved:
            finish({Status::Kind::focusChanged});
            return;
        case PasteOutcome::clipboardFailed:
            log("nothing pasted: the clipboard could not be used");
            finish(ready);
            showNotice(Status::clipboardFailedNotice);
            return;
    }
}
