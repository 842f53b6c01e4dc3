#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Keys typed into KWin through its fake input protocol (org_kde_kwin_fake_input), the way KDE's
// own desktop portal types for a remote desktop session: a test's stand-in for a keyboard on
// KWin, which offers ordinary clients no virtual keyboard. The keys are the evdev codes of a
// physical keyboard (KEY_A = 30) and mean what the session's layout says.
//
// Both of these are needed on KWin 5.27 (tried on the headless KWin): KWin offers the global
// only to clients it trusts (a desktop file naming the interface in X-KDE-Wayland-Interfaces) or,
// when KWin runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, to every client; and it ignores the
// keys of a client that has not sent authenticate, which it then grants without asking. open()
// sends it. Not thread-safe.
class KWinFakeKeyboard {
  public:
    // Nullptr when the compositor cannot be reached or does not offer fake input to us.
    static std::unique_ptr<KWinFakeKeyboard> open(const std::string& display);
    ~KWinFakeKeyboard();
    KWinFakeKeyboard(const KWinFakeKeyboard&) = delete;
    KWinFakeKeyboard& operator=(const KWinFakeKeyboard&) = delete;

    // Presses or releases the key with that evdev code; true once KWin has processed it.
    bool key(std::uint32_t evdevCode, bool pressed);
    // Presses and releases each key in turn.
    bool tap(std::initializer_list<std::uint32_t> evdevCodes);

    struct Parts;
    explicit KWinFakeKeyboard(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> parts_;
};
