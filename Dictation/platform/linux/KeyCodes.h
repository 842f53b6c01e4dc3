#pragma once

#include <cstdint>
#include <optional>

// The system's virtual key codes and X keycodes, matched by the key's physical position on a
// standard keyboard (X keycodes are the evdev codes plus 8): Option = Alt, Command = Super,
// Control = Ctrl. Fn / Globe (63) has no X11 counterpart.
namespace KeyCodes {

// Event-flag masks of the modifier keys.
inline constexpr std::uint64_t alphaShiftMask = 0x10000;
inline constexpr std::uint64_t shiftMask = 0x20000;
inline constexpr std::uint64_t controlMask = 0x40000;
inline constexpr std::uint64_t optionMask = 0x80000;
inline constexpr std::uint64_t commandMask = 0x100000;
inline constexpr std::uint64_t secondaryFnMask = 0x800000;

// A modifier key: its generic mask and the device bit of that very key (0 when it has none).
struct ModifierKey {
    std::uint64_t mask = 0;
    std::uint64_t deviceBit = 0;
};

// The X keycode of a virtual key code; none for codes without a key on a PC keyboard.
std::optional<std::uint8_t> xKeycode(std::uint16_t code);
// The virtual key code of an X keycode; none for keys the system has no code for.
std::optional<std::uint16_t> virtualKeyCode(std::uint8_t keycode);
// The modifier the virtual key code stands for, or none for ordinary keys.
std::optional<ModifierKey> modifierKey(std::uint16_t code);

// The X keycode in the US layout of the key a paste chord's step names, for posters that type by
// position: Command and Control both become Left Control (Ctrl+V), Shift Left Shift and Help
// Insert; other keys their own position.
std::optional<std::uint8_t> chordKeycode(std::uint16_t code);

// The kernel's (evdev) code of an X keycode: 8 less.
inline constexpr std::int32_t evdevCode(std::uint8_t xKeycode) {
    return static_cast<std::int32_t>(xKeycode) - 8;
}

}  // namespace KeyCodes
