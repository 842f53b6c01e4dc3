#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dictation/platform/KeyboardTap.h"

class MainQueue;

// Keyboard taps through the XDG desktop portal's GlobalShortcuts (KDE Plasma, GNOME 48 and
// later). The desktop tells no client about keys: each tap's watched key becomes one shortcut of
// one portal session shared by the taps of this object, and the desktop's Activated and
// Deactivated signals of that shortcut reach the tap's callback on the main queue as the press
// and the release of the key (flags-changed with the device bit for modifier keys, key-down and
// key-up for the others), as a tap that hears every key would deliver them.
//
// The desktop lets the user choose the keys, in its own shortcut dialog: the shortcut only asks
// for a preferred trigger (F13 for F13; none for a bare modifier, which a desktop may not take).
// A changed watched key ends the session and binds the new set in a new one; the session is
// closed when the last tap and this object are gone. Each tap takes the first of the roles
// (shortcut id and description) no live tap holds: the hold-to-talk key's tap is made first.
class PortalKeyboardTaps final : public KeyboardTaps {
  public:
    struct Role {
        std::string id;
        std::string description;
    };
    // "hold-to-talk" ("Hold to talk"), then "write" ("Write mode").
    static std::vector<Role> defaultRoles();

    // `busAddress` empty: the session bus.
    explicit PortalKeyboardTaps(MainQueue& main, std::vector<Role> roles = defaultRoles(),
                                std::string busAddress = {});
    ~PortalKeyboardTaps() override;
    PortalKeyboardTaps(const PortalKeyboardTaps&) = delete;
    PortalKeyboardTaps& operator=(const PortalKeyboardTaps&) = delete;

    // Nullptr once every role is taken.
    std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback callback) override;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};
