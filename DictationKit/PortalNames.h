#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The names the XDG desktop portal's D-Bus interfaces are spoken with.
namespace PortalNames {

// The object path of a request the portal answers with a Response signal:
// /org/freedesktop/portal/desktop/request/<sender>/<token>, where <sender> is the caller's
// unique bus name without its leading ':' and with each '.' made '_' (":1.42" -> "1_42").
std::string requestPath(const std::string& uniqueName, const std::string& token);

// The object path of the session made with `session_handle_token` = `token`:
// /org/freedesktop/portal/desktop/session/<sender>/<token>.
std::string sessionPath(const std::string& uniqueName, const std::string& token);

// The trigger a global shortcut asks the desktop for, in the XDG shortcuts format ("F13"), for
// the key with that virtual key code; none for modifier keys, which a desktop may not take as a
// shortcut on their own (the user picks a key in the desktop's shortcut dialog then).
std::optional<std::string> preferredTrigger(std::int64_t keyCode);

}  // namespace PortalNames
