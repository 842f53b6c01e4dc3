#include "Dictation/paste/HotkeyRelease.h"

#include "Dictation/platform/ModifierState.h"
#include "DictationKit/Clock.h"

namespace HotkeyRelease {

namespace {
constexpr std::uint64_t command = 0x100000;
constexpr std::uint64_t shift = 0x20000;
constexpr std::uint64_t option = 0x80000;
constexpr std::uint64_t control = 0x40000;
constexpr std::uint64_t secondaryFn = 0x800000;
}  // namespace

std::uint64_t mask(std::int64_t keyCode) {
    switch (keyCode) {
        case 54:  // right Command
        case 55:  // left Command
            return command;
        case 56:  // left Shift
        case 60:  // right Shift
            return shift;
        case 58:  // left Option
        case 61:  // right Option
            return option;
        case 59:  // left Control
        case 62:  // right Control
            return control;
        case 63:  // Function
            return secondaryFn;
        default:  // Caps Lock (57) and every other key
            return 0;
    }
}

std::int64_t wait(ModifierState& modifiers, Clock& clock, std::uint64_t mask) {
    if (mask == 0) {
        return 0;
    }
    std::int64_t waited = 0;
    while (waited < maxMs && (modifiers.flagsNow() & mask) == mask) {
        clock.sleepMs(pollMs);
        waited += pollMs;
    }
    return waited;
}

}  // namespace HotkeyRelease
