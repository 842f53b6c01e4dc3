#pragma once

#include <string_view>

// The words of the user-visible texts that differ by platform: where API keys are kept, the
// paste chord, the names of keys and permissions, what the on-device engine needs, the Remote
// Desktop clients and the system's name. Every text that names one of these takes it from
// here; all other words are the same everywhere.
struct PlatformWords {
    // Where the API keys are stored: "Saved to <keyStore>."
    std::string_view keyStore;
    // The keys that paste: "Copied: focus changed, press <pasteChord>"
    std::string_view pasteChord;
    // The labels of the right-hand Alt/Option and Super/Command keys.
    std::string_view rightAltKey;
    std::string_view rightSuperKey;
    // What the on-device engine needs where it cannot run: "On-device cleanup needs <…>"
    std::string_view onDeviceNeeds;
    // What runs on-device cleanup: "Cleanup uses on-device AI (<onDeviceEngine>) to …"
    std::string_view onDeviceEngine;
    // The machine: "…or on this <computer> with on-device cleanup."
    std::string_view computer;
    // The Remote Desktop clients the Remote Desktop paste is for, and one of them in a sentence
    // ("… so <remoteDesktopClient> picks up the new text …").
    std::string_view remoteDesktopClients;
    std::string_view remoteDesktopClient;
    // The name of the system's line in the problem report: "<systemName>: …"
    std::string_view systemName;
    // The permission that lets the application post the paste keys, as named in texts, and as
    // the permissions window's row names it.
    std::string_view pastePermission;
    std::string_view pastePermissionRow;
    // The permission that lets the application watch the keyboard for its hotkeys.
    std::string_view keyboardPermission;
    // Whether the Fn / Globe key can be picked as a hotkey.
    bool fnKey;

    static const PlatformWords macOS;
    static const PlatformWords linuxDesktop;
    // The words of the platform this program was built for.
    static const PlatformWords& here();
};

inline constexpr PlatformWords PlatformWords::macOS{
    .keyStore = "Keychain",
    .pasteChord = "\u2318V",
    .rightAltKey = "Right Option",
    .rightSuperKey = "Right Command",
    .onDeviceNeeds = "macOS 26",
    .onDeviceEngine = "Apple Intelligence",
    .computer = "Mac",
    .remoteDesktopClients = "Windows App / Microsoft Remote Desktop (com.microsoft.rdc.macos)",
    .remoteDesktopClient = "Windows App",
    .systemName = "macOS",
    .pastePermission = "Accessibility",
    .pastePermissionRow = "Device Control and Data Access / Accessibility",
    .keyboardPermission = "Input Monitoring",
    .fnKey = true,
};

// The on-device engine runs a local language model where there is one; until the application
// ships one, "a local model" is what it needs.
inline constexpr PlatformWords PlatformWords::linuxDesktop{
    .keyStore = "keyring",
    .pasteChord = "Ctrl+V",
    .rightAltKey = "Right Alt",
    .rightSuperKey = "Right Super",
    .onDeviceNeeds = "a local model",
    .onDeviceEngine = "a local model",
    .computer = "computer",
    .remoteDesktopClients = "Remote Desktop clients (FreeRDP, Remmina)",
    .remoteDesktopClient = "the client",
    .systemName = "System",
    .pastePermission = "Paste keys (XTest)",
    .pastePermissionRow = "Paste keys (XTest)",
    .keyboardPermission = "Keyboard watch (XInput 2)",
    .fnKey = false,
};

inline const PlatformWords& PlatformWords::here() {
#if defined(__APPLE__)
    return macOS;
#else
    return linuxDesktop;
#endif
}
