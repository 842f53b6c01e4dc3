#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The data behind the hotkey monitor: the keys a user can pick, with their labels, and the
// side-specific flag bit that tells whether a modifier key is down.
namespace HotkeyKeys {

struct Key {
    std::int64_t code;
    std::string label;
    bool isModifier;
    bool passesThrough;
};

// The selectable keys, in the order the pickers offer them.
inline const std::vector<Key> selectable{
    {61, "Right Option", true, false}, {54, "Right Command", true, true},
    {62, "Right Control", true, true}, {60, "Right Shift", true, true},
    {63, "Fn / Globe", true, false},   {105, "F13", false, false},
    {107, "F14", false, false},        {113, "F15", false, false},
};

// The label of a key code: the table's label, or "key " + the code for any other key.
std::string label(std::int64_t code);

struct FlagBit {
    std::int64_t code;
    std::uint64_t bit;
};

// The device-dependent flag bit of each modifier key the monitor can watch. Testing the key's
// own side-specific bit lets Right Option be held while Left Option works normally.
inline const std::vector<FlagBit> flagBits{
    {54, 0x10},      // Right Command
    {58, 0x20},      // Left Option
    {60, 0x04},      // Right Shift
    {61, 0x40},      // Right Option
    {62, 0x2000},    // Right Control
    {63, 0x800000},  // Fn: the secondary-function flag
};

// The flag bit of `code`, or none for a key without one.
std::optional<std::uint64_t> flagBit(std::int64_t code);

// Whether a flags-changed event with `flags` reads as "down" for `code`; never for a key without
// a flag bit.
bool modifierDown(std::int64_t code, std::uint64_t flags);

}  // namespace HotkeyKeys
