#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/PlatformWords.h"

// The data behind the hotkey monitor: the keys a user can pick, with their labels, and the
// side-specific flag bit that tells whether a modifier key is down.
namespace HotkeyKeys {

struct Key {
    std::int64_t code;
    std::string label;
    bool isModifier;
    bool passesThrough;
};

// The key codes with a platform-dependent label or offer.
inline constexpr std::int64_t rightAlt = 61;
inline constexpr std::int64_t rightSuper = 54;
inline constexpr std::int64_t fnGlobe = 63;
// Escape: never a hotkey, but watched to stop a transcription.
inline constexpr std::int64_t escape = 53;

// The keys a user can pick where `words` are the platform's words, in the order the pickers
// offer them: Fn / Globe only where the platform has that key.
std::vector<Key> selectableWith(const PlatformWords& words);

// The selectable keys of this platform.
inline const std::vector<Key> selectable = selectableWith(PlatformWords::here());

// The label of a key code: the label of `selectable`, or "key " + the code for any other key.
std::string label(std::int64_t code);

// Whether the pickers offer `code`.
bool offered(std::int64_t code);

struct FlagBit {
    std::int64_t code;
    std::uint64_t bit;
};

// The device-dependent flag bit of each modifier key the monitor can watch. Testing the key's
// own side-specific bit lets Right Alt be held while Left Alt works normally.
inline const std::vector<FlagBit> flagBits{
    {54, 0x10},      // Right Super (Command)
    {58, 0x20},      // Left Alt (Option)
    {60, 0x04},      // Right Shift
    {61, 0x40},      // Right Alt (Option)
    {62, 0x2000},    // Right Control
    {63, 0x800000},  // Fn: the secondary-function flag
};

// The flag bit of `code`, or none for a key without one.
std::optional<std::uint64_t> flagBit(std::int64_t code);

// Whether a flags-changed event with `flags` reads as "down" for `code`; never for a key without
// a flag bit.
bool modifierDown(std::int64_t code, std::uint64_t flags);

}  // namespace HotkeyKeys
