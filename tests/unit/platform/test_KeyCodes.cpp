#include "Dictation/platform/linux/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

struct Case {
    const char* key;
    std::uint16_t code;
    std::uint8_t keycode;
};

// The keys a user is likely to pick or the paste posts, by physical position.
constexpr Case cases[] = {
    {"A", 0, 38},
    {"V", 9, 55},
    {"Q", 12, 24},
    {"Z", 6, 52},
    {"1", 18, 10},
    {"0", 29, 19},
    {"Return", 36, 36},
    {"Tab", 48, 23},
    {"Space", 49, 65},
    {"Backspace", 51, 22},
    {"Escape", 53, 9},
    {"Grave", 50, 49},
    {"Left Command", 55, 133},
    {"Right Super", 54, 134},
    {"Left Shift", 56, 50},
    {"Right Shift", 60, 62},
    {"Left Control", 59, 37},
    {"Right Control", 62, 105},
    {"Left Option", 58, 64},
    {"Right Alt", 61, 108},
    {"Caps Lock", 57, 66},
    {"F1", 122, 67},
    {"F12", 111, 96},
    {"F13", 105, 191},
    {"F14", 107, 192},
    {"F15", 113, 193},
    {"F19", 80, 197},
    {"Left", 123, 113},
    {"Up", 126, 111},
    {"Delete", 117, 119},
    {"Keypad 5", 87, 84},
    {"Keypad Enter", 76, 104},
};

TEST(KeyCodes, MapsKeysByPositionBothWays) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(KeyCodes::xKeycode(c.code), c.keycode);
        EXPECT_EQ(KeyCodes::virtualKeyCode(c.keycode), c.code);
    }
}

TEST(KeyCodes, EveryMappedCodeRoundTripsAndKeycodesAreDistinct) {
    std::set<std::uint8_t> keycodes;
    int mapped = 0;
    for (std::uint16_t code = 0; code < 128; ++code) {
        const auto keycode = KeyCodes::xKeycode(code);
        if (!keycode) {
            continue;
        }
        ++mapped;
        EXPECT_TRUE(keycodes.insert(*keycode).second) << "keycode " << int(*keycode) << " twice";
        EXPECT_EQ(KeyCodes::virtualKeyCode(*keycode), code);
    }
    // All keys of a standard keyboard: letters, digits, punctuation, function keys F1–F20,
    // navigation, keypad and modifiers.
    EXPECT_GE(mapped, 110);
}

TEST(KeyCodes, KeysWithoutACounterpart) {
    EXPECT_EQ(KeyCodes::xKeycode(63), std::nullopt);         // Fn / Globe
    EXPECT_EQ(KeyCodes::virtualKeyCode(107), std::nullopt);  // Print
    EXPECT_EQ(KeyCodes::virtualKeyCode(0), std::nullopt);
}

TEST(KeyCodes, ModifiersCarryTheirSideBits) {
    struct Mod {
        std::uint16_t code;
        std::uint64_t mask;
        std::uint64_t bit;
    };
    constexpr Mod mods[] = {
        {55, 0x100000, 0x8}, {54, 0x100000, 0x10},  {56, 0x20000, 0x2},  {60, 0x20000, 0x4},
        {59, 0x40000, 0x1},  {62, 0x40000, 0x2000}, {58, 0x80000, 0x20}, {61, 0x80000, 0x40},
        {63, 0x800000, 0},   {57, 0x10000, 0},
    };
    for (const auto& m : mods) {
        SCOPED_TRACE(m.code);
        const auto key = KeyCodes::modifierKey(m.code);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->mask, m.mask);
        EXPECT_EQ(key->deviceBit, m.bit);
    }
    EXPECT_EQ(KeyCodes::modifierKey(0), std::nullopt);
    EXPECT_EQ(KeyCodes::modifierKey(105), std::nullopt);
}

TEST(KeyCodes, PasteChordKeysGoByPositionToTheirEvdevCodes) {
    struct ChordCase {
        std::uint16_t code;
        std::optional<std::uint8_t> keycode;
        std::int32_t evdev;
    };
    constexpr ChordCase chordCases[] = {
        {55, 37, 29},     // Command: Left Control (KEY_LEFTCTRL)
        {54, 37, 29},     // Right Command
        {59, 37, 29},     // Control
        {62, 37, 29},     // Right Control
        {56, 50, 42},     // Shift: Left Shift (KEY_LEFTSHIFT)
        {60, 50, 42},     // Right Shift
        {114, 118, 110},  // Help: Insert (KEY_INSERT)
        {9, 55, 47},      // V (KEY_V)
        {105, 191, 183},  // F13 (KEY_F13)
    };
    for (const ChordCase& c : chordCases) {
        SCOPED_TRACE(c.code);
        const auto keycode = KeyCodes::chordKeycode(c.code);
        ASSERT_EQ(keycode, c.keycode);
        EXPECT_EQ(KeyCodes::evdevCode(*keycode), c.evdev);
    }
    EXPECT_EQ(KeyCodes::chordKeycode(63), std::nullopt);  // Fn has no position
}

}  // namespace
