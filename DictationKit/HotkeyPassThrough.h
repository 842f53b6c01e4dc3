#pragma once

#include <cstdint>
#include <set>

// Keys the rest of the system needs as ordinary modifiers (Command, Shift, Control): their events
// reach other applications, and a hold only counts after `holdMs`, so that a quick shortcut never
// starts a recording.
namespace HotkeyPassThrough {

// Right Command, Left Command, Left Shift, Left Control, Right Shift, Right Control.
inline const std::set<std::int64_t> codes{54, 55, 56, 59, 60, 62};

inline constexpr std::int64_t holdMs = 250;

inline bool passes(std::int64_t code) {
    return codes.contains(code);
}

}  // namespace HotkeyPassThrough
