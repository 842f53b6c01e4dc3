#pragma once

#include <optional>
#include <string>

#include "DictationKit/FocusTarget.h"

namespace PasteFocus {

// True exactly when both targets are present and equal (two absent identifiers are equal; an
// absent one never equals a present one).
bool same(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now);

}  // namespace PasteFocus
