#pragma once

#include <cstdint>
#include <vector>

#include "DictationKit/KeyStep.h"
#include "DictationKit/PasteMethod.h"

namespace PasteChord {

// Carried by every event the paster posts ("DICT" as a big-endian four-character code), so that
// the hotkey monitor recognises them as its own.
inline constexpr std::int64_t tag = 1145652052;

// The events of the paste chord of `method`: the modifiers go down in order, then the key goes
// down and up, then the modifiers come up in reverse order. Each event carries the modifiers
// held while it happens; there is a pause after the last modifier goes down and after the key
// comes up.
std::vector<KeyStep> steps(PasteMethod method);

}  // namespace PasteChord
