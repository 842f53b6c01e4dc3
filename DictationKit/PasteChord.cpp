#include "DictationKit/PasteChord.h"

namespace PasteChord {

namespace {
constexpr std::uint16_t vKey = 9;
constexpr std::uint16_t leftCommand = 55;
constexpr std::uint16_t leftControl = 59;
// The modifier's mask plus the device bit of its left-hand key.
constexpr std::uint64_t commandFlags = 0x100000 | 0x8;
constexpr std::uint64_t controlFlags = 0x40000 | 0x1;
// The pauses after the modifier goes down and after V comes up.
constexpr std::int64_t pauseMs = 15;
}  // namespace

std::vector<KeyStep> steps(bool ctrl) {
    const std::uint16_t modifier = ctrl ? leftControl : leftCommand;
    const std::uint64_t flags = ctrl ? controlFlags : commandFlags;
    return {
        {modifier, true, flags, pauseMs},
        {vKey, true, flags, 0},
        {vKey, false, flags, pauseMs},
        {modifier, false, 0, 0},
    };
}

}  // namespace PasteChord
