#include "Dictation/hotkeys/Hotkey.h"

#include <limits>
#include <optional>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/HotkeyKeys.h"
#include "DictationKit/HotkeyPassThrough.h"
#include "DictationKit/PasteChord.h"

Hotkey::Hotkey(std::int64_t keyCode, KeyboardTaps& taps, MainQueue& main)
    : keyCode_(keyCode), taps_(taps), main_(main) {}

Hotkey::Hotkey(const PreferenceStore& preferences, KeyboardTaps& taps, MainQueue& main)
    : Hotkey(preferences.integer(PrefKey::hotkeyCode), taps, main) {}

Hotkey::~Hotkey() {
    stop();
    cancelPendingStart();
}

void Hotkey::setKeyCode(std::int64_t keyCode) {
    keyCode_ = keyCode;
    updateSwallow();
}

bool Hotkey::start() {
    if (tap_) {
        return true;
    }
    tap_ = taps_.create([this](const KeyEvent& event) { return handle(event); });
    if (!tap_) {
        return false;
    }
    updateSwallow();
    return true;
}

void Hotkey::stop() {
    if (!tap_) {
        return;
    }
    tap_.reset();
    cancelPendingStart();
    isDown_ = false;
    triggered_ = false;
}

std::string Hotkey::label(std::int64_t code) {
    return HotkeyKeys::label(code);
}

// The watched key's events are kept from other applications unless it passes through.
void Hotkey::updateSwallow() {
    if (!tap_) {
        return;
    }
    const bool valid = keyCode_ >= 0 && keyCode_ <= std::numeric_limits<std::uint16_t>::max();
    const auto key =
        valid ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(keyCode_)) : std::nullopt;
    tap_->watch(key);
    tap_->swallow(valid && !HotkeyPassThrough::passes(keyCode_) ? key : std::nullopt);
}

TapVerdict Hotkey::handle(const KeyEvent& event) {
    if (event.type == KeyEventType::tapDisabledByTimeout ||
        event.type == KeyEventType::tapDisabledByUserInput) {
        tap_->enable();
        return TapVerdict::pass;
    }
    if (event.userData == PasteChord::tag) {
        return TapVerdict::pass;
    }
    if (event.keyCode == keyCode_) {
        // During a triggered hold the key's own events neither start nor end it.
        const TapVerdict verdict =
            HotkeyPassThrough::passes(keyCode_) ? TapVerdict::pass : TapVerdict::drop;
        if (triggered_) {
            return verdict;
        }
        switch (event.type) {
            case KeyEventType::flagsChanged:
                if (const bool down = HotkeyKeys::modifierDown(keyCode_, event.flags);
                    down != isDown_) {
                    isDown_ = down;
                    down ? press() : release();
                }
                break;
            case KeyEventType::keyDown:
                if (!isDown_) {
                    isDown_ = true;
                    press();
                }
                break;
            case KeyEventType::keyUp:
                if (isDown_) {
                    isDown_ = false;
                    release();
                }
                break;
            default:
                break;
        }
        return verdict;
    }
    if (isDown_ && !triggered_ &&
        (event.type == KeyEventType::flagsChanged || event.type == KeyEventType::keyDown)) {
        cancel();
    }
    if (event.type == KeyEventType::keyDown && event.keyCode == HotkeyKeys::escape) {
        const Callback callback = onEscape;
        callback();
    }
    return TapVerdict::pass;
}

bool Hotkey::trigger(Trigger::Action action) {
    if (keyCode_ < 0) {
        return false;
    }
    switch (Trigger::step(action, isDown_)) {
        case Trigger::Step::none:
            break;
        case Trigger::Step::down: {
            cancelPendingStart();
            isDown_ = true;
            triggered_ = true;
            active_ = true;
            const Callback callback = onDown;
            callback();
            break;
        }
        case Trigger::Step::up:
            isDown_ = false;
            triggered_ = false;
            release();
            break;
    }
    return true;
}

void Hotkey::press() {
    if (!HotkeyPassThrough::passes(keyCode_)) {
        active_ = true;
        const Callback callback = onDown;
        callback();
        return;
    }
    cancelPendingStart();
    // Cancelled by stop() and by the destructor, so it never runs without its monitor.
    pendingStart_ = main_.after(HotkeyPassThrough::holdMs, [this] {
        pendingStart_.reset();
        if (isDown_) {
            active_ = true;
            const Callback callback = onDown;
            callback();
        }
    });
}

void Hotkey::release() {
    cancelPendingStart();
    if (active_) {
        active_ = false;
        const Callback callback = onUp;
        callback();
    }
}

void Hotkey::cancel() {
    cancelPendingStart();
    if (active_) {
        active_ = false;
        const Callback callback = onCancel;
        callback();
    }
}

void Hotkey::cancelPendingStart() {
    if (pendingStart_) {
        pendingStart_->cancel();
        pendingStart_.reset();
    }
}
