#include "Dictation/platform/linux/KeyCodes.h"

#include <utility>

namespace KeyCodes {
namespace {

// {virtual key code, X keycode}
constexpr std::pair<std::uint16_t, std::uint8_t> table[] = {
    // letters
    {0, 38},
    {1, 39},
    {2, 40},
    {3, 41},
    {4, 43},
    {5, 42},
    {6, 52},
    {7, 53},
    {8, 54},
    {9, 55},
    {11, 56},
    {12, 24},
    {13, 25},
    {14, 26},
    {15, 27},
    {16, 29},
    {17, 28},
    {31, 32},
    {32, 30},
    {34, 31},
    {35, 33},
    {37, 46},
    {38, 44},
    {40, 45},
    {45, 57},
    {46, 58},
    // digits
    {18, 10},
    {19, 11},
    {20, 12},
    {21, 13},
    {23, 14},
    {22, 15},
    {26, 16},
    {28, 17},
    {25, 18},
    {29, 19},
    // punctuation
    {27, 20},
    {24, 21},
    {33, 34},
    {30, 35},
    {41, 47},
    {39, 48},
    {50, 49},
    {42, 51},
    {43, 59},
    {47, 60},
    {44, 61},
    {10, 94},
    // editing and whitespace
    {36, 36},
    {48, 23},
    {49, 65},
    {51, 22},
    {53, 9},
    {117, 119},
    {114, 118},
    // modifiers
    {55, 133},
    {54, 134},
    {56, 50},
    {60, 62},
    {59, 37},
    {62, 105},
    {58, 64},
    {61, 108},
    {57, 66},
    {110, 135},
    // function keys
    {122, 67},
    {120, 68},
    {99, 69},
    {118, 70},
    {96, 71},
    {97, 72},
    {98, 73},
    {100, 74},
    {101, 75},
    {109, 76},
    {103, 95},
    {111, 96},
    {105, 191},
    {107, 192},
    {113, 193},
    {106, 194},
    {64, 195},
    {79, 196},
    {80, 197},
    {90, 198},
    // navigation
    {115, 110},
    {116, 112},
    {119, 115},
    {121, 117},
    {123, 113},
    {124, 114},
    {125, 116},
    {126, 111},
    // keypad
    {82, 90},
    {83, 87},
    {84, 88},
    {85, 89},
    {86, 83},
    {87, 84},
    {88, 85},
    {89, 79},
    {91, 80},
    {92, 81},
    {65, 91},
    {67, 63},
    {69, 86},
    {75, 106},
    {76, 104},
    {78, 82},
    {81, 125},
    {71, 77},
    // media
    {72, 123},
    {73, 122},
    {74, 121},
    // Japanese keyboards
    {93, 132},
    {94, 97},
    {95, 103},
    {102, 102},
    {104, 100},
};

}  // namespace

std::optional<std::uint8_t> xKeycode(std::uint16_t code) {
    for (const auto& [virtualCode, keycode] : table) {
        if (virtualCode == code) {
            return keycode;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> virtualKeyCode(std::uint8_t keycode) {
    for (const auto& [virtualCode, x] : table) {
        if (x == keycode) {
            return virtualCode;
        }
    }
    return std::nullopt;
}

std::optional<ModifierKey> modifierKey(std::uint16_t code) {
    switch (code) {
        case 55:
            return ModifierKey{commandMask, 0x8};
        case 54:
            return ModifierKey{commandMask, 0x10};
        case 56:
            return ModifierKey{shiftMask, 0x2};
        case 60:
            return ModifierKey{shiftMask, 0x4};
        case 59:
            return ModifierKey{controlMask, 0x1};
        case 62:
            return ModifierKey{controlMask, 0x2000};
        case 58:
            return ModifierKey{optionMask, 0x20};
        case 61:
            return ModifierKey{optionMask, 0x40};
        case 57:
            return ModifierKey{alphaShiftMask, 0};
        case 63:
            return ModifierKey{secondaryFnMask, 0};
        default:
            return std::nullopt;
    }
}

std::optional<std::uint8_t> chordKeycode(std::uint16_t code) {
    // The Help key's position is Insert on PC keyboards.
    constexpr std::uint16_t helpKey = 114;
    constexpr std::uint8_t leftControl = 37;
    constexpr std::uint8_t leftShift = 50;
    constexpr std::uint8_t insert = 118;
    switch (code) {
        case 54:
        case 55:
        case 59:
        case 62:
            return leftControl;
        case 56:
        case 60:
            return leftShift;
        case helpKey:
            return insert;
        default:
            return xKeycode(code);
    }
}

}  // namespace KeyCodes
