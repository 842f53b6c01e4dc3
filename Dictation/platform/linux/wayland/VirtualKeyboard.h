#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One zwp_virtual_keyboard_v1 on a Wayland connection of its own, with the US layout on the
// standard evdev keycodes (built with xkbcommon), so a key sent by its X keycode means the same
// key whatever layout the user types with. sway and Mutter drop the first key of a new virtual
// keyboard: open() sends a Shift tap first, so the first real key arrives. Keep one for the life
// of the program. Not thread-safe: one user thread at a time.
class VirtualKeyboard {
  public:
    // `display` empty: $WAYLAND_DISPLAY. Nullptr when there is no compositor or it offers no
    // virtual keyboard.
    static std::unique_ptr<VirtualKeyboard> open(const std::string& display = {});
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Presses or releases the key with that X keycode (evdev + 8) and sends the modifier state
    // that follows; true once the compositor has processed it.
    bool key(std::uint32_t keycode, bool pressed);

    // Made by open() only: Parts is private to it.
    struct Parts;
    explicit VirtualKeyboard(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> parts_;
};
