#pragma once

#include <cstdint>
#include <vector>

#include "DictationKit/KeyStep.h"

namespace PasteChord {

// Carried by every event the paster posts ("DICT" as a big-endian four-character code), so that
// the hotkey monitor recognises them as its own.
inline constexpr std::int64_t tag = 1145652052;

// The four events of the paste chord: modifier down, V down, V up, modifier up; Control when
// ctrl is true, else Command.
std::vector<KeyStep> steps(bool ctrl);

}  // namespace PasteChord
