#include "DictationKit/PasteTiming.h"

#include <algorithm>

const std::set<std::string> PasteTiming::rdpAppIds{
    "com.microsoft.rdc.macos",
    "com.microsoft.rdc.mac",
    "com.microsoft.rdc.osx.beta",
    "com.microsoft.rdc.macos.beta",
    // FreeRDP's X11 client (FreeRDP 2 and 3) names its window class "xfreerdp".
    "xfreerdp",
    // FreeRDP's Wayland client gives its window the app_id "wlfreerdp".
    "wlfreerdp",
    // Remmina (GTK 3) sets its program name to its application id; GTK uses it as the instance
    // and, with the first letter upper-cased, as the class, and on Wayland as the app_id.
    "Org.remmina.Remmina",
    "org.remmina.Remmina",
    // KWin gives an XWayland window's class in lower case.
    "org.remmina.remmina",
    // KDE's KRDC: its Wayland app_id (its desktop file's name), and its X11 class.
    "org.kde.krdc",
    "krdc",
};

namespace {

PasteTiming atLeast(const PasteTiming& timing, const PasteTiming& floor) {
    return {std::max(timing.pasteMs, floor.pasteMs), std::max(timing.restoreMs, floor.restoreMs)};
}

}  // namespace

PasteTiming PasteTiming::clampedForLocal() const {
    return atLeast(*this, localFloor);
}

PasteTiming PasteTiming::clampedForRDP() const {
    return atLeast(*this, rdpFloor);
}

bool PasteTiming::isRDP(const std::optional<std::string>& appId) {
    return appId.has_value() && rdpAppIds.contains(*appId);
}
