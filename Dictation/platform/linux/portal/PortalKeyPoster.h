#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/ModifierState.h"

class PortalBus;

// Synthetic keys through the XDG desktop portal's RemoteDesktop (KDE Plasma, GNOME): at its
// start the poster asks the desktop once for a keyboard (CreateSession, SelectDevices with the
// keyboard and a grant that persists until revoked, Start); the desktop asks the user unless the
// grant saved last time (its restore token) still holds. Each step is then sent as the key's
// kernel code (NotifyKeyboardKeycode), by position in the US layout as the virtual keyboard
// types them (Ctrl+V for the paste chord).
//
// The restore token is kept in `tokenFile`, written whole with mode 0600: it is a grant of this
// desktop, not a secret of the user's accounts. Until the desktop has granted the keyboard, after
// the user declined, without a portal or once the portal goes away, the keys are not granted and
// every post fails; one log line says why, and the paste falls back to copying the text.
// Wayland tells no client which keys are held: flagsNow() answers none.
class PortalKeyPoster final : public KeyPoster, public ModifierState {
  public:
    // `busAddress` empty: the session bus.
    explicit PortalKeyPoster(std::filesystem::path tokenFile = defaultTokenFile(),
                             std::string busAddress = {});
    ~PortalKeyPoster() override;
    PortalKeyPoster(const PortalKeyPoster&) = delete;
    PortalKeyPoster& operator=(const PortalKeyPoster&) = delete;

    // Any thread; waits for the portal's reply to the key (at most 2 s).
    bool post(const KeyStep& step) override;
    std::uint64_t flagsNow() override { return 0; }

    // Whether the desktop has granted the keyboard and the session still runs. Any thread.
    bool granted() const;
    // Why the keys are not granted, for the Permissions window; empty while granted or while
    // the desktop has not answered yet. Any thread.
    std::string refusal() const;
    // Whether the desktop has answered the start (granted or not). Any thread.
    bool answered() const;

    // $XDG_STATE_HOME/talvex/remote-desktop-grant
    static std::filesystem::path defaultTokenFile();

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::unique_ptr<PortalBus> bus_;
};
