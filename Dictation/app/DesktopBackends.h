#pragma once

#include <memory>
#include <string>

#include "DictationKit/PlatformBackends.h"

class KeyPoster;
class KeyboardTaps;
class MainQueue;
class ModifierState;
class OwnKeyPosts;
class Pasteboard;
class Permissions;
class Workspace;

// The platform pieces for the backends chosen for this desktop: X11's for an X11 session,
// sway's IPC, the virtual keyboard and data control for sway, the desktop portal's
// GlobalShortcuts and RemoteDesktop where the session offers them, and stand-ins that do nothing
// (and say so in the Permissions window) for what the desktop cannot serve.
struct DesktopBackends {
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Permissions> permissions;
    std::unique_ptr<KeyboardTaps> taps;
    std::shared_ptr<KeyPoster> keys;
    std::shared_ptr<ModifierState> modifiers;
    std::shared_ptr<Pasteboard> pasteboard;
    // PRIMARY, for terminals that paste it; null where there is none.
    std::shared_ptr<Pasteboard> primary;

    // Throws with the reason when no clipboard can be had: nothing works without one.
    static DesktopBackends make(const PlatformBackends::Choices& choices, MainQueue& main,
                                const std::shared_ptr<OwnKeyPosts>& ownPosts,
                                const std::string& permissionsUrl);
};
