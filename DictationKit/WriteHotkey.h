#pragma once

#include <cstdint>
#include <string>

// The rules of the Write key: a second key, held on its own, that records an instruction.
namespace WriteHotkey {

// The stored Write key code that means "no Write key".
inline constexpr std::int64_t none = 0;

// Preference: Write mode is on.
inline const std::string enabledKey = "writeModeEnabled";
// Preference: the Write key code.
inline const std::string codeKey = "writeHotkeyCode";

inline const std::string collisionMessage =
    "That key is already the hold-to-talk key. Pick a different key for Write mode.";

// Whether `write` may be stored as the Write key next to the hold-to-talk key `dictation`.
bool accepts(std::int64_t write, std::int64_t dictation);

// Whether the Write key monitor should watch `write`: a key is set, Write mode is on and it is
// not the hold-to-talk key.
bool armed(bool enabled, std::int64_t write, std::int64_t dictation);

}  // namespace WriteHotkey
