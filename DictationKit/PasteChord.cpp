#include "DictationKit/PasteChord.h"

namespace PasteChord {

namespace {

constexpr std::uint16_t vKey = 9;
// The Help key's position, Insert on PC keyboards.
constexpr std::uint16_t insertKey = 114;
constexpr std::uint16_t leftShift = 56;
constexpr std::uint16_t leftCommand = 55;
constexpr std::uint16_t leftControl = 59;
// The modifier's mask plus the device bit of its left-hand key.
constexpr std::uint64_t shiftFlags = 0x20000 | 0x2;
constexpr std::uint64_t commandFlags = 0x100000 | 0x8;
constexpr std::uint64_t controlFlags = 0x40000 | 0x1;
// The pauses after the modifiers go down and after the key comes up.
constexpr std::int64_t pauseMs = 15;

struct Modifier {
    std::uint16_t key;
    std::uint64_t flags;
};

struct Chord {
    std::vector<Modifier> modifiers;
    std::uint16_t key;
};

Chord chordOf(PasteMethod method) {
    switch (method) {
        case PasteMethod::cmdV:
            return {{{leftCommand, commandFlags}}, vKey};
        case PasteMethod::ctrlV:
            return {{{leftControl, controlFlags}}, vKey};
        case PasteMethod::ctrlShiftV:
            return {{{leftControl, controlFlags}, {leftShift, shiftFlags}}, vKey};
        case PasteMethod::shiftInsert:
            return {{{leftShift, shiftFlags}}, insertKey};
    }
    return {{{leftCommand, commandFlags}}, vKey};
}

}  // namespace

std::vector<KeyStep> steps(PasteMethod method) {
    const Chord chord = chordOf(method);
    std::vector<KeyStep> out;
    std::uint64_t held = 0;
    for (const Modifier& m : chord.modifiers) {
        held |= m.flags;
        out.push_back({m.key, true, held, 0});
    }
    out.back().waitAfterMs = pauseMs;
    out.push_back({chord.key, true, held, 0});
    out.push_back({chord.key, false, held, pauseMs});
    for (auto m = chord.modifiers.rbegin(); m != chord.modifiers.rend(); ++m) {
        held &= ~m->flags;
        out.push_back({m->key, false, held, 0});
    }
    return out;
}

}  // namespace PasteChord
