#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The desktop services each platform concern is served by, chosen once at start-up.
namespace PlatformBackends {

// The concerns, in the order the log line names them.
enum class Concern { hotkeys, keys, clipboard, focus, bubble };

// The backends this program has. Each concern accepts only some of them (see `offers`).
enum class Backend {
    x11,              // XInput 2, XTest, CLIPBOARD, EWMH, override-redirect (also through XWayland)
    sway,             // sway's IPC socket: bindings, the window tree
    virtualKeyboard,  // zwp_virtual_keyboard_v1
    dataControl,      // ext_data_control_v1
    wlrDataControl,   // zwlr_data_control_unstable_v1
    layerShell,       // zwlr_layer_shell_v1 with wl_shm: a surface on the overlay layer
    portal,           // the XDG desktop portal: GlobalShortcuts (hotkeys), RemoteDesktop (keys)
    kwin,             // a KWin script loaded over D-Bus reports the active window
    tray,             // the live preview shown in the tray icon's tooltip instead of a bubble
    none,             // the desktop offers nothing this program can use
};

// What the program knows about its session before choosing.
struct SessionFacts {
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string swaySocket;      // SWAYSOCK
    std::string currentDesktop;  // XDG_CURRENT_DESKTOP
    std::string x11Display;      // DISPLAY
    // The interface names of the compositor's globals (one wl_registry round trip); empty when
    // no Wayland connection was made.
    std::set<std::string> waylandGlobals;
    // The XDG desktop portal's interfaces this session offers, by short name ("GlobalShortcuts",
    // "RemoteDesktop"), with their versions; empty when there is no portal.
    std::map<std::string, std::uint32_t> portalVersions;
    // Per-concern choices from the environment (the raw backend names); these win.
    std::map<Concern, std::string> overrides;
};

// One concern's choice; `reason` says why it is `none`, or why an override was ignored.
struct Choice {
    Backend backend = Backend::none;
    std::string reason;

    bool operator==(const Choice&) const = default;
};

struct Choices {
    std::map<Concern, Choice> byConcern;

    Backend backend(Concern concern) const;
    bool operator==(const Choices&) const = default;
};

// "hotkeys", "keys", "clipboard", "focus", "bubble".
std::string rawValue(Concern concern);
// "x11", "sway", "virtual-keyboard", "data-control", "wlr-data-control", "layer-shell", "portal",
// "kwin", "tray", "none".
std::string rawValue(Backend backend);
std::optional<Backend> backendFromRaw(const std::string& text);

// The environment variable that overrides a concern: TALVEX_HOTKEYS_BACKEND, ….
std::string overrideVariable(Concern concern);

// Whether the concern can be served by that backend in this program at all.
bool offers(Concern concern, Backend backend);

// True for a Wayland session: WAYLAND_DISPLAY is set and XDG_SESSION_TYPE does not say x11.
bool isWayland(const SessionFacts& facts);

// The backend of every concern. An X11 session keeps the X11 backends. A Wayland session takes
// what its compositor offers (the bubble takes the layer shell where there is one), then what the
// desktop portal offers (GlobalShortcuts for the hotkeys, RemoteDesktop for the paste keys) and
// KWin's scripting for the focused window on KDE Plasma, falls back to X11 through XWayland where
// that still works (the clipboard, the bubble; never on GNOME, where the bubble's place is the
// tray's tooltip) and otherwise gets none with the reason. A valid override wins; an unknown one
// is ignored and its reason kept.
Choices choose(const SessionFacts& facts);

// The Qt platform the windows must use, or none for Qt's own choice (an X11 session). An X11
// bubble is a Qt window, so then every window goes to XWayland ("xcb"); in any other Wayland
// session the windows are Wayland's own, falling back to XWayland when Qt has no Wayland
// platform ("wayland;xcb").
std::optional<std::string> qtPlatform(const SessionFacts& facts, const Choices& choices);

// "platform: hotkeys=sway keys=virtual-keyboard clipboard=wlr-data-control focus=sway bubble=x11"
std::string logLine(const Choices& choices);

// The concerns served by nothing, each with the reason, for the user.
std::vector<std::pair<Concern, std::string>> unavailable(const Choices& choices);

// The concern as the user knows it: "Hold-to-talk key", "Paste keys", "Clipboard",
// "Focused application", "Bubble".
std::string label(Concern concern);

// One line per concern served by nothing, "Paste keys: <reason>", for the Permissions window.
std::vector<std::string> limitLines(const Choices& choices);

// Where the live preview shows when it is not a bubble, for Settings beside the preview and
// bubble rows: "On this desktop the live preview shows in the tray icon's tooltip, not in a
// bubble." for the tray; nothing otherwise.
std::optional<std::string> previewPlace(const Choices& choices);

// What the user needs to know about the hotkeys on this desktop, for Settings and the Permissions
// window: where the desktop portal's shortcuts serve them, the desktop's shortcut dialog has the
// last word on the keys; "" where the key picked in Settings is watched as it is.
std::string hotkeyNote(const Choices& choices);

}  // namespace PlatformBackends
