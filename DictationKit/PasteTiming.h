#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

// The waits of a local paste, in milliseconds: from writing the text to posting the paste keys,
// and from the keys to putting the previous clipboard back.
struct PasteTiming {
    std::int64_t pasteMs = 0;
    std::int64_t restoreMs = 0;

    static const PasteTiming localDefault;
    static const PasteTiming rdpDefault;
    // The shortest waits a paste uses; a shorter stored wait is raised to them.
    static const PasteTiming localFloor;
    static const PasteTiming rdpFloor;
    // Identifiers of the Remote Desktop clients: the macOS bundle identifiers, the WM_CLASS
    // classes of the Linux clients (xfreerdp, krdc, and Remmina's GTK class and instance names,
    // also in the lower case KWin reports) and their Wayland app ids (wlfreerdp,
    // org.remmina.Remmina, org.kde.krdc).
    static const std::set<std::string> rdpAppIds;

    // The same timing with each field raised to its field of localFloor; never lowered.
    PasteTiming clampedForLocal() const;
    // The same timing with each field raised to its field of rdpFloor; never lowered.
    PasteTiming clampedForRDP() const;

    // True exactly when the identifier is present and is one of rdpAppIds (case-sensitive).
    static bool isRDP(const std::optional<std::string>& appId);

    bool operator==(const PasteTiming&) const = default;
};

inline const PasteTiming PasteTiming::localDefault{50, 300};
inline const PasteTiming PasteTiming::rdpDefault{400, 1500};
inline const PasteTiming PasteTiming::localFloor{20, 100};
inline const PasteTiming PasteTiming::rdpFloor{250, 1000};
