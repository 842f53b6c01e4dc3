#pragma once

#include <optional>
#include <string>

#include "DictationKit/FocusTarget.h"

namespace PasteFocus {

// True exactly when both targets are present and equal (two absent identifiers are equal; an
// absent one never equals a present one).
bool same(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now);

// Whether the focus is where it was recorded, as far as the desktop tells: `same` where it tells
// the focused application (`focusKnown`); where it cannot, nothing says the focus moved, so true.
bool unchanged(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now,
               bool focusKnown);

// Which way a paste goes, and what the log says about it.
struct Route {
    // The Remote Desktop paste (else the local one).
    bool rdp = false;
    // A line for the log, when there is one.
    std::optional<std::string> note;

    bool operator==(const Route&) const = default;
};

// The line of a paste on a desktop that does not tell which application has the focus.
inline constexpr const char* unknownFocusNote =
    "paste focus unknown: this desktop does not tell which application has the focus; "
    "the local paste, not the Remote Desktop one";

// Where the desktop tells the focused application (`focusKnown`), the Remote Desktop paste is
// for a Remote Desktop client's identifier only, with no note. Where it cannot, whatever the
// identifier, the paste is local and the note says the focus could not be known.
Route route(const std::optional<std::string>& appId, bool focusKnown);

}  // namespace PasteFocus
