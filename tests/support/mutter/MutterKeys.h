#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Keys pressed into the focused window of a Mutter session through Mutter's own remote desktop
// D-Bus API (org.gnome.Mutter.RemoteDesktop): one session made and started on a private
// connection to the given bus. Mutter ends a remote desktop session when the connection that
// made it goes, so the connection lives as long as this object. On Mutter 43 keyboard input
// needs no screen cast session: Start alone makes the virtual keyboard. Test support only.
class MutterKeys {
  public:
    // Connects to `busAddress`, creates and starts the session; throws with Mutter's error
    // when it cannot.
    explicit MutterKeys(const std::string& busAddress);
    // Stops the session.
    ~MutterKeys();
    MutterKeys(const MutterKeys&) = delete;
    MutterKeys& operator=(const MutterKeys&) = delete;

    // A key by its evdev (Linux input) code, pressed or released.
    void keycode(std::uint32_t code, bool pressed);
    // A key by its X keysym, pressed or released; Mutter picks the key and the level modifiers.
    void keysym(std::uint32_t sym, bool pressed);
    // Presses and releases one key per character (printable ASCII and newline).
    void type(const std::string& text);

    // The session's object path.
    const std::string& sessionPath() const { return session_; }

  private:
    struct Connection;
    void call(const char* method, std::uint32_t value, bool pressed);

    std::unique_ptr<Connection> connection_;
    std::string session_;
};
