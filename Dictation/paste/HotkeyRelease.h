#pragma once

#include <cstdint>

class Clock;
class ModifierState;

// The paste keys wait until the user has let go of the modifier of the key that started the
// dictation, so that a still-held Option does not turn Command+V into Command+Option+V.
namespace HotkeyRelease {

// Longest wait, and the pause between two looks.
inline constexpr std::int64_t maxMs = 300;
inline constexpr std::int64_t pollMs = 10;

// The side-independent modifier mask to wait for, from the key code that started the
// dictation; 0 (no wait) for Caps Lock and every key that is no modifier.
std::uint64_t mask(std::int64_t keyCode);

// Sleeps on `clock` in steps of 10 ms while every bit of `mask` is held, at most 30 times;
// returns the milliseconds waited (0 for mask 0 or a key already up, 300 when it gave up).
std::int64_t wait(ModifierState& modifiers, Clock& clock, std::uint64_t mask);

}  // namespace HotkeyRelease
