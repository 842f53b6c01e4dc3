#pragma once

#include <memory>
#include <string>

#include "Dictation/platform/KeyboardTap.h"

class MainQueue;
class OwnKeyPosts;

// Keyboard taps on X11: XInput 2 raw key events of all master devices on the root window, read on
// a thread of the tap's own connection and delivered to the callback on the main queue. Modifier
// keys become flags-changed events with the side-specific device bits; the events this system
// posts itself (see OwnKeyPosts) carry PasteChord's tag. The swallowed key is kept from other
// applications by a passive grab of that one key; the first other key pressed during its hold
// releases the grab and is replayed, so the user's typing reaches the focused application.
class X11KeyboardTaps final : public KeyboardTaps {
  public:
    // `display` empty: $DISPLAY.
    X11KeyboardTaps(MainQueue& main, std::shared_ptr<OwnKeyPosts> posts, std::string display = {});
    // Nullptr when there is no display or it lacks XInput 2.1 or XTEST.
    std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback callback) override;

  private:
    MainQueue& main_;
    std::shared_ptr<OwnKeyPosts> posts_;
    std::string display_;
};
