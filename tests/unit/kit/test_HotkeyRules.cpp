#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DictationKit/HotkeyKeys.h"
#include "DictationKit/HotkeyMode.h"
#include "DictationKit/HotkeyPassThrough.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/WriteHotkey.h"

TEST(HotkeyMode, StoredTextsRoundTripAndNothingElseParses) {
    EXPECT_EQ(rawValue(HotkeyMode::dictate), "dictate");
    EXPECT_EQ(rawValue(HotkeyMode::write), "write");
    EXPECT_EQ(fromRaw<HotkeyMode>("dictate"), HotkeyMode::dictate);
    EXPECT_EQ(fromRaw<HotkeyMode>("write"), HotkeyMode::write);
    for (const char* text : {"", "Write", "dictation", "write ", "off"}) {
        EXPECT_EQ(fromRaw<HotkeyMode>(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(WriteHotkey, AcceptsAndArmedFollowTheKeyRules) {
    const struct {
        bool enabled;
        std::int64_t write;
        std::int64_t dictation;
        bool accepts;
        bool armed;
    } cases[] = {
        {true, 54, 61, true, true},
        {false, 54, 61, true, false},                // Write mode off
        {true, WriteHotkey::none, 61, true, false},  // no Write key
        {true, WriteHotkey::none, 0, true, false},   // "none" is always acceptable
        {true, 61, 61, false, false},                // the hold-to-talk key itself
        {false, 61, 61, false, false},
        {true, 62, 54, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.write) + " vs " + std::to_string(c.dictation));
        EXPECT_EQ(WriteHotkey::accepts(c.write, c.dictation), c.accepts);
        EXPECT_EQ(WriteHotkey::armed(c.enabled, c.write, c.dictation), c.armed);
    }
}

TEST(HotkeyPassThrough, OnlyCommandShiftAndControlPassThrough) {
    for (std::int64_t code : {54, 55, 56, 59, 60, 62}) {
        EXPECT_TRUE(HotkeyPassThrough::passes(code)) << code;
    }
    for (std::int64_t code : {61, 58, 63, 105, 107, 113, 0, -1, 57}) {
        EXPECT_FALSE(HotkeyPassThrough::passes(code)) << code;
    }
    EXPECT_EQ(HotkeyPassThrough::holdMs, 250);
}

TEST(HotkeyKeys, LabelsOfSelectableAndOtherKeys) {
    const struct {
        std::int64_t code;
        std::string label;
    } cases[] = {
        {61, "Right Alt"},
        {54, "Right Super"},
        {62, "Right Control"},
        {60, "Right Shift"},
        {105, "F13"},
        {107, "F14"},
        {113, "F15"},
        {58, "key 58"},
        {0, "key 0"},
        {-1, "key -1"},
        {1234567890123, "key 1234567890123"},
        // Fn / Globe is no key here: it is not offered and reads as any other code.
        {63, "key 63"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyKeys::label(c.code), c.label) << c.code;
        EXPECT_EQ(HotkeyKeys::offered(c.code), c.label.rfind("key ", 0) != 0) << c.code;
    }
}

TEST(HotkeyKeys, EachPlatformsTableInPickerOrder) {
    using Entry = std::pair<std::int64_t, std::string>;
    auto entries = [](const std::vector<HotkeyKeys::Key>& keys) {
        std::vector<Entry> out;
        for (const HotkeyKeys::Key& key : keys) {
            out.emplace_back(key.code, key.label);
        }
        return out;
    };
    EXPECT_EQ(entries(HotkeyKeys::selectableWith(PlatformWords::macOS)),
              (std::vector<Entry>{{61, "Right Option"},
                                  {54, "Right Command"},
                                  {62, "Right Control"},
                                  {60, "Right Shift"},
                                  {63, "Fn / Globe"},
                                  {105, "F13"},
                                  {107, "F14"},
                                  {113, "F15"}}));
    EXPECT_EQ(entries(HotkeyKeys::selectableWith(PlatformWords::linuxDesktop)),
              (std::vector<Entry>{{61, "Right Alt"},
                                  {54, "Right Super"},
                                  {62, "Right Control"},
                                  {60, "Right Shift"},
                                  {105, "F13"},
                                  {107, "F14"},
                                  {113, "F15"}}));
    EXPECT_EQ(entries(HotkeyKeys::selectable),
              entries(HotkeyKeys::selectableWith(PlatformWords::here())));
}

TEST(HotkeyKeys, SelectableTablesAgreeWithThePassThroughSetAndFlagBits) {
    for (const PlatformWords* words : {&PlatformWords::macOS, &PlatformWords::linuxDesktop}) {
        for (const HotkeyKeys::Key& key : HotkeyKeys::selectableWith(*words)) {
            SCOPED_TRACE(key.label);
            EXPECT_EQ(key.passesThrough, HotkeyPassThrough::passes(key.code));
            // A modifier is watched through flags-changed events, so it needs its flag bit.
            EXPECT_EQ(key.isModifier, HotkeyKeys::flagBit(key.code).has_value());
        }
    }
}

TEST(HotkeyKeys, ModifierDownTestsOnlyTheKeysOwnSideBit) {
    const struct {
        std::int64_t code;
        std::uint64_t flags;
        bool down;
    } cases[] = {
        {61, 0x40, true},
        {61, 0x20, false},  // Left Option held: a Right Alt monitor stays up
        {58, 0x20, true},
        {54, 0x10, true},
        {54, 0x08, false},  // Left Command's bit
        {60, 0x04, true},
        {60, 0x02, false},  // Left Shift's bit
        {62, 0x2000, true},
        {62, 0x01, false},  // Left Control's bit
        {63, 0x800000, true},
        {63, 0, false},
        {61, 0xFFFFFFFFFFFFFFBFull, false},   // every bit but its own
        {105, 0xFFFFFFFFFFFFFFFFull, false},  // no flag bit: never down
        {-1, 0xFFFFFFFFFFFFFFFFull, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyKeys::modifierDown(c.code, c.flags), c.down)
            << c.code << " flags " << std::hex << c.flags;
    }
}
