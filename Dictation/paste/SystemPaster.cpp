#include "Dictation/paste/SystemPaster.h"

#include "Dictation/base/Log.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/paste/HotkeyRelease.h"
#include "Dictation/platform/ModifierState.h"
#include "Dictation/platform/Pasteboard.h"
#include "Dictation/platform/Workspace.h"
#include "DictationKit/AppPasteKeys.h"
#include "DictationKit/ClipboardMarkers.h"
#include "DictationKit/PasteFocus.h"
#include "DictationKit/PasteMethod.h"
#include "DictationKit/Weakly.h"

SystemPaster::SystemPaster(PasterServices services) : services_(std::move(services)) {}

void SystemPaster::setHotkeyCodeSource(KeyCodeSource source) {
    hotkeyCode_ = std::move(source);
}

TaskQueue& SystemPaster::pasteQueue() {
    if (!services_.pasteQueue) {
        services_.pasteQueue = std::make_shared<SerialQueue>("paste");
    }
    return *services_.pasteQueue;
}

PasteKeysDevices SystemPaster::devices() const {
    return {services_.main, services_.keys, services_.modifiers, services_.workspace};
}

void SystemPaster::after(std::int64_t ms, std::function<void(SystemPaster&)> task) {
    afterWeakly(services_.main, ms, weak_from_this(), std::move(task));
}

void SystemPaster::warmUp() {
    // Asking the key machinery once opens its connection, so the first paste finds it ready;
    // nothing is posted.
    pasteQueue().async([modifiers = services_.modifiers] { modifiers->flagsNow(); });
}

void SystemPaster::prepare() {
    const std::int64_t count = services_.pasteboard->changeCount();
    if (memo_.isOurs(count) || (pendingRead_ && pendingRead_->count == count)) {
        return;
    }
    pendingRead_ = startRead(count);
}

void SystemPaster::paste(const std::string& text, const std::optional<FocusTarget>& target,
                         std::int64_t preMs, Done done) {
    PreferenceStore& prefs = services_.preferences;
    auto job = std::make_shared<PasteJob>();
    job->text = text;
    job->target = target;
    job->done = std::move(done);

    const auto front = services_.workspace->frontmostApplication();
    const auto appId = front ? front->appId : std::nullopt;
    const PasteFocus::Route route = PasteFocus::route(appId, services_.workspace->tellsFocus());
    job->rdp = route.rdp;
    job->appId = appId.value_or("");
    if (route.note) {
        log(*route.note);
    }
    // The Remote Desktop path paces itself by the client's reads and does not use its timing.
    job->timing = job->rdp ? rdpPasteTiming(prefs) : localPasteTiming(prefs);
    const PastePlan plan = storedPastePlan(prefs, appId);
    job->method = plan.method;
    job->keysFrom = plan.from;
    job->releaseMask = HotkeyRelease::mask(hotkeyCode_ ? hotkeyCode_() : -1);
    job->t0 = now();
    job->steps.push_back({"pre", preMs, 0});

    save([weak = weak_from_this(), job](Saved result) {
        if (auto self = weak.lock()) {
            self->saved(job, std::move(result));
        }
    });
}

void SystemPaster::saved(const Job& job, Saved result) {
    job->steps.push_back({"save", now() - job->t0, 0});
    job->saved = std::move(result.items);
    job->source = result.source;
    job->slowType = std::move(result.slowType);
    const bool restoreRDP = services_.preferences.optionalBoolean(PrefKey::restoreClipboardRDP)
                                .value_or(ClipboardSave::restoreRDPDefault);
    const bool secret = job->saved && ClipboardSave::markedSecret(**job->saved);
    job->restore = ClipboardSave::restore(
        job->saved ? std::optional<std::size_t>(job->savedCount()) : std::nullopt, secret, job->rdp,
        restoreRDP);
    if (job->rdp) {
        pasteRDP(job);
    } else if (usesPrimary(job)) {
        savePrimary(job, [weak = weak_from_this(), job] {
            if (auto self = weak.lock()) {
                self->pasteLocal(job);
            }
        });
    } else {
        pasteLocal(job);
    }
}

void SystemPaster::remember(const Job& job) {
    if (job->appId.empty()) {
        return;
    }
    PreferenceStore& prefs = services_.preferences;
    const auto before = prefs.object(PrefKey::recentPasteApps);
    const auto after = AppPasteKeys::recorded(before, job->appId, job->method);
    // The same application with the same keys as last time: nothing to write.
    if (after != before) {
        prefs.setArray(PrefKey::recentPasteApps, after);
    }
}

void SystemPaster::copy(const std::string& text) {
    const auto count = writeText(text, ClipboardMarkers::forFallback);
    if (!count) {
        log("copy failed: the clipboard could not be written");
        return;
    }
    memo_.wrote(*count, std::nullopt);
    clearLater(*count);
}
