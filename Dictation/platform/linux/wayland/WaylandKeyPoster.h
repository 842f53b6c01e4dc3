#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/ModifierState.h"

class VirtualKeyboard;

// Synthetic keys through one virtual keyboard (zwp_virtual_keyboard_v1), opened at the first
// post and kept for the life of the poster. Its keymap is the US layout, so keys go by position:
// the paste chord's Command and Control both become Left Control (Ctrl+V), Shift Left Shift and
// Help Insert. sway's bindings never see these keys as the hotkey, so they need no tag.
// Wayland tells no client which keys are held: flagsNow() answers none, and the wait for the
// hotkey's release relies on the release the hotkey watch has already seen.
class WaylandKeyPoster final : public KeyPoster, public ModifierState {
  public:
    // `display` empty: $WAYLAND_DISPLAY.
    explicit WaylandKeyPoster(std::string display = {});
    ~WaylandKeyPoster() override;

    bool post(const KeyStep& step) override;
    std::uint64_t flagsNow() override;

  private:
    std::string display_;
    std::mutex mutex_;
    std::unique_ptr<VirtualKeyboard> keyboard_;
};
