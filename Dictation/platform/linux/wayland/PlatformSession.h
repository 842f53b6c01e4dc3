#pragma once

#include <set>
#include <string>

#include "DictationKit/PlatformBackends.h"

// The facts the backends are chosen from, read once at start-up from this process's
// environment (XDG_SESSION_TYPE, WAYLAND_DISPLAY, SWAYSOCK, XDG_CURRENT_DESKTOP, DISPLAY and the
// per-concern TALVEX_*_BACKEND overrides) and, in a Wayland session, from one wl_registry round
// trip to the compositor and the desktop portal's interface versions on the session bus.
namespace PlatformSession {

PlatformBackends::SessionFacts detect();

// The interface names of the globals of the compositor at `display` ("" = $WAYLAND_DISPLAY);
// empty when there is none.
std::set<std::string> waylandGlobals(const std::string& display = "");

}  // namespace PlatformSession
