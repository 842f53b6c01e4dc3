#pragma once

#include <memory>
#include <string>

#include "Dictation/platform/KeyboardTap.h"

class MainQueue;

// Keyboard taps on sway, through its IPC socket. sway tells no client about keys, so a tap binds
// the one key it watches by its position (its keycode, as the X11 tap matches keys) —
// `bindcode --no-repeat CODE nop …` for the press and `bindcode --release CODE nop …` for the
// release — and follows sway's binding events on a second
// connection read by its own thread. The callback gets them on the main queue as the same
// events an X11 tap delivers (flags-changed with the device bit for modifier keys, key-down and
// key-up for the others). The binding keeps the key from the focused application. A changed key
// is bound afresh and the old binding removed; the tap removes its binding when it goes, and the
// user's configuration file is never touched.
//
// What sway's bindings cannot tell: other keys pressed during the hold (no event reaches the tap,
// so a hold is never cancelled by typing), and a release while another key is still held (sway
// does not fire the release binding then). A press that arrives while the key is believed down
// therefore ends the previous hold first.
class SwayKeyboardTaps final : public KeyboardTaps {
  public:
    // `socketPath` empty: $SWAYSOCK.
    explicit SwayKeyboardTaps(MainQueue& main, std::string socketPath = {});
    // Nullptr when sway's socket cannot be reached.
    std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback callback) override;

  private:
    MainQueue& main_;
    std::string socketPath_;
};
