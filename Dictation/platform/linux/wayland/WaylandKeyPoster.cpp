#include "Dictation/platform/linux/wayland/WaylandKeyPoster.h"

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"

WaylandKeyPoster::WaylandKeyPoster(std::string display) : display_(std::move(display)) {}

WaylandKeyPoster::~WaylandKeyPoster() = default;

bool WaylandKeyPoster::post(const KeyStep& step) {
    std::lock_guard lock(mutex_);
    const auto keycode = KeyCodes::chordKeycode(step.key);
    if (!keycode) {
        return false;
    }
    if (!keyboard_) {
        keyboard_ = VirtualKeyboard::open(display_);
        if (!keyboard_) {
            log("paste: the compositor offers no virtual keyboard");
            return false;
        }
    }
    if (!keyboard_->key(*keycode, step.down)) {
        // The connection is gone: the next post opens a new keyboard.
        keyboard_.reset();
        return false;
    }
    return true;
}

std::uint64_t WaylandKeyPoster::flagsNow() {
    return 0;
}
