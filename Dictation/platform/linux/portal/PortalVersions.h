#pragma once

#include <cstdint>
#include <map>
#include <string>

// The versions of the XDG desktop portal's interfaces this program can use, read once at
// start-up: the `version` property of org.freedesktop.portal.GlobalShortcuts and
// org.freedesktop.portal.RemoteDesktop at /org/freedesktop/portal/desktop of
// org.freedesktop.portal.Desktop on the session bus, keyed by their short names
// ("GlobalShortcuts", "RemoteDesktop"). An interface the portal lacks is left out; without a
// bus or a portal the map is empty. A portal that does not answer costs at most 750 ms.
namespace PortalVersions {

// `address` empty: the session bus of this process's environment.
std::map<std::string, std::uint32_t> query(const std::string& address = {});

}  // namespace PortalVersions
