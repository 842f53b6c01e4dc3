#include "Dictation/platform/linux/wayland/WaylandKeyPoster.h"

#include <optional>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"

namespace {

// The X keycode in the US layout of the key a chord step names.
std::optional<std::uint8_t> keycodeFor(std::uint16_t code) {
    // The Help key's position is Insert on PC keyboards.
    constexpr std::uint16_t helpKey = 114;
    constexpr std::uint8_t leftControl = 37;
    constexpr std::uint8_t leftShift = 50;
    constexpr std::uint8_t insert = 118;
    switch (code) {
        case 54:
        case 55:
        case 59:
        case 62:
            return leftControl;
        case 56:
        case 60:
            return leftShift;
        case helpKey:
            return insert;
        default:
            return KeyCodes::xKeycode(code);
    }
}

}  // namespace

WaylandKeyPoster::WaylandKeyPoster(std::string display) : display_(std::move(display)) {}

WaylandKeyPoster::~WaylandKeyPoster() = default;

bool WaylandKeyPoster::post(const KeyStep& step) {
    std::lock_guard lock(mutex_);
    const auto keycode = keycodeFor(step.key);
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
