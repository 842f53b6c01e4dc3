#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The two small KWin scripts that tell Talvex about KWin's windows, and what they send back.
// They call the object `objectPath` (interface `interfaceName`) of a D-Bus connection through
// KWin's callDBus:
//   active(s resourceClass, s resourceName, s desktopFileName, i pid): the active window, at
//     start and on every activation (pid 0: no window is active);
//   windows(s pids): the processes of the normal windows, as decimal numbers joined by commas, at
//     start and whenever a window comes or goes;
//   pendingActivation() -> i pid, then activated(i pid, b found): the activation script asks which
//     process to bring to the front, activates its window and says whether it found one.
// Both speak Plasma 5's names (activeClient, clientActivated, clientList) and Plasma 6's
// (activeWindow, windowActivated, windowList).
namespace KWinScripts {

inline constexpr const char* objectPath = "/app/talvex/KWinWindows";
inline constexpr const char* interfaceName = "app.talvex.KWinWindows";

// The scripts' text for the connection with unique name `busName` (":1.42"). Nothing else goes
// into the text: none when `busName` is not a unique connection name.
std::optional<std::string> focusScript(std::string_view busName);
std::optional<std::string> activationScript(std::string_view busName);

// The process ids of a windows() report; none when it is anything but positive decimal numbers
// joined by commas (an empty report is no window).
std::optional<std::set<std::int32_t>> parsePids(std::string_view report);

}  // namespace KWinScripts
