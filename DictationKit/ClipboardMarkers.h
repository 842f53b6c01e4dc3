#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Types attached with empty data to the text this system puts on the clipboard, so that
// clipboard-history tools that honour them do not record it.
namespace ClipboardMarkers {

inline const std::vector<std::string> temporary{"org.nspasteboard.TransientType",
                                                "org.nspasteboard.ConcealedType"};
inline const std::vector<std::string> forFallback{"org.nspasteboard.TransientType",
                                                  "org.nspasteboard.ConcealedType"};
// The copied text of a paste that could not save the clipboard is cleared this much later.
inline constexpr std::int64_t fallbackClearSeconds = 60;

// The markers of a paste's write: both for a local paste (or when forced), none for a Remote
// Desktop client.
std::vector<std::string> forTarget(bool rdp, bool forceTags);

}  // namespace ClipboardMarkers
