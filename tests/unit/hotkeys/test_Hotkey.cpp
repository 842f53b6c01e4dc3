#include "Dictation/hotkeys/Hotkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PasteChord.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::uint16_t rightOption = 61;
constexpr std::uint16_t leftOption = 58;
constexpr std::uint16_t rightCommand = 54;
constexpr std::uint16_t fn = 63;
constexpr std::uint16_t f13 = 105;
constexpr std::uint16_t keyC = 8;
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t escape = 53;

class HotkeyTest : public ::testing::Test {
  protected:
    // A running monitor of `code` whose callbacks write "down", "up", "cancel" and "escape" with
    // the virtual time they ran at.
    std::unique_ptr<Hotkey> monitor(std::int64_t code) {
        auto h = std::make_unique<Hotkey>(code, taps, main);
        h->onDown = [this] { calls.push_back("down@" + std::to_string(main.nowMs())); };
        h->onUp = [this] { calls.push_back("up@" + std::to_string(main.nowMs())); };
        h->onCancel = [this] { calls.push_back("cancel@" + std::to_string(main.nowMs())); };
        h->onEscape = [this] { calls.push_back("escape@" + std::to_string(main.nowMs())); };
        EXPECT_TRUE(h->start());
        return h;
    }

    ManualMainQueue main;
    FakeKeyboardTaps taps;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST_F(HotkeyTest, RightOptionHeldOneSecondStartsAtOnceStopsAtReleaseAndIsSwallowed) {
    const auto h = monitor(rightOption);
    EXPECT_EQ(taps.state->swallowed, rightOption);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80040), TapVerdict::drop);
    EXPECT_EQ(calls, Calls{"down@0"});
    EXPECT_TRUE(h->isDown());
    EXPECT_TRUE(h->active());
    main.advance(1000);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x100), TapVerdict::drop);
    EXPECT_EQ(calls, (Calls{"down@0", "up@1000"}));
    EXPECT_FALSE(h->isDown());
    EXPECT_FALSE(h->active());
}

TEST_F(HotkeyTest, RightCommandShortcutWithin250MsCallsNothingAndPassesThrough) {
    const auto h = monitor(rightCommand);
    EXPECT_EQ(taps.state->swallowed, std::nullopt);
    EXPECT_EQ(taps.state->watched, rightCommand);
    EXPECT_EQ(taps.flagsChanged(rightCommand, 0x100010), TapVerdict::pass);
    main.advance(100);
    EXPECT_EQ(taps.keyDown(keyC), TapVerdict::pass);
    EXPECT_EQ(taps.keyUp(keyC), TapVerdict::pass);
    main.advance(100);
    EXPECT_EQ(taps.flagsChanged(rightCommand, 0), TapVerdict::pass);
    main.advance(1000);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(main.pendingTimers(), 0u);
}

TEST_F(HotkeyTest, RightCommandHeld300MsStartsAt250) {
    const auto h = monitor(rightCommand);
    EXPECT_EQ(taps.flagsChanged(rightCommand, 0x100010), TapVerdict::pass);
    main.advance(249);
    EXPECT_TRUE(calls.empty());
    main.advance(1);
    EXPECT_EQ(calls, Calls{"down@250"});
    main.advance(50);
    EXPECT_EQ(taps.flagsChanged(rightCommand, 0), TapVerdict::pass);
    EXPECT_EQ(calls, (Calls{"down@250", "up@300"}));
}

TEST_F(HotkeyTest, LetterDuringHoldCancelsAndTheLaterReleaseCallsNothing) {
    const auto h = monitor(rightOption);
    taps.flagsChanged(rightOption, 0x80040);
    main.advance(400);
    EXPECT_EQ(taps.keyDown(keyA), TapVerdict::pass);
    EXPECT_EQ(calls, (Calls{"down@0", "cancel@400"}));
    EXPECT_TRUE(h->isDown());
    EXPECT_FALSE(h->active());
    taps.keyUp(keyA);
    main.advance(100);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0), TapVerdict::drop);
    EXPECT_EQ(calls, (Calls{"down@0", "cancel@400"}));
    EXPECT_FALSE(h->isDown());
}

TEST_F(HotkeyTest, OtherKeyWhileWaitingCancelsSilentlyAndOnlyDownsAndModifiersCancel) {
    const auto h = monitor(rightCommand);
    taps.flagsChanged(rightCommand, 0x100010);
    taps.keyUp(keyA);  // key-ups of other keys never cancel
    main.advance(100);
    taps.flagsChanged(leftOption, 0x180030);  // a modifier does
    main.advance(500);
    taps.flagsChanged(rightCommand, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyTest, FnWorksThroughTheSecondaryFunctionBit) {
    const auto h = monitor(fn);
    taps.flagsChanged(fn, 0x800000);
    main.advance(600);
    taps.flagsChanged(fn, 0);
    EXPECT_EQ(calls, (Calls{"down@0", "up@600"}));
}

TEST_F(HotkeyTest, F13AutoRepeatStartsOnce) {
    const auto h = monitor(f13);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(taps.keyDown(f13), TapVerdict::drop);
        main.advance(30);
    }
    EXPECT_EQ(taps.keyUp(f13), TapVerdict::drop);
    EXPECT_EQ(calls, (Calls{"down@0", "up@150"}));
}

TEST_F(HotkeyTest, LeftOptionNeverTriggersARightOptionMonitor) {
    const auto h = monitor(rightOption);
    // The generic Option flag is set, the Right Alt bit is not.
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80020), TapVerdict::drop);
    taps.flagsChanged(leftOption, 0x80020);
    taps.flagsChanged(leftOption, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(h->isDown());
}

TEST_F(HotkeyTest, TaggedEventsNeitherTriggerNorCancel) {
    const auto h = monitor(rightOption);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80040, PasteChord::tag), TapVerdict::pass);
    EXPECT_TRUE(calls.empty());
    taps.flagsChanged(rightOption, 0x80040);
    EXPECT_EQ(taps.flagsChanged(59, 0x80041 | 0x40000, PasteChord::tag), TapVerdict::pass);
    EXPECT_EQ(taps.keyDown(9, PasteChord::tag), TapVerdict::pass);
    EXPECT_EQ(calls, Calls{"down@0"});
    EXPECT_TRUE(h->active());
}

TEST_F(HotkeyTest, KeyCodeMinusOneWatchesNothingAndNeverCancels) {
    const auto h = monitor(-1);
    EXPECT_EQ(taps.state->swallowed, std::nullopt);
    EXPECT_EQ(taps.state->watched, std::nullopt);
    taps.flagsChanged(rightOption, 0x80040);
    taps.keyDown(keyA);
    taps.flagsChanged(rightOption, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(h->isDown());
}

TEST_F(HotkeyTest, NewKeyCodeAppliesToTheNextEventAndMovesTheSwallow) {
    const auto h = monitor(rightOption);
    h->setKeyCode(f13);
    EXPECT_EQ(taps.state->swallowed, f13);
    EXPECT_EQ(taps.state->watched, f13);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80040), TapVerdict::pass);
    EXPECT_EQ(taps.keyDown(f13), TapVerdict::drop);
    EXPECT_EQ(calls, Calls{"down@0"});
    h->setKeyCode(rightCommand);
    EXPECT_EQ(taps.state->swallowed, std::nullopt);
    EXPECT_EQ(taps.state->watched, rightCommand);
}

TEST_F(HotkeyTest, StartIsIdempotentAndFailsWithoutPermission) {
    {
        const auto h = monitor(rightOption);
        EXPECT_TRUE(h->start());
        EXPECT_EQ(taps.creates, 1);
        EXPECT_TRUE(h->running());
    }
    taps.denied = true;
    Hotkey h(rightOption, taps, main);
    EXPECT_FALSE(h.start());
    EXPECT_FALSE(h.running());
    taps.denied = false;
    EXPECT_TRUE(h.start());
}

TEST_F(HotkeyTest, StopRemovesTheTapAndForgetsThePendingStart) {
    const auto h = monitor(rightCommand);
    taps.flagsChanged(rightCommand, 0x100010);
    h->stop();
    EXPECT_FALSE(taps.running());
    EXPECT_FALSE(h->isDown());
    main.advance(1000);
    EXPECT_TRUE(calls.empty());
    h->stop();  // a monitor without a tap is left alone
}

TEST_F(HotkeyTest, ADestroyedMonitorsPendingStartNeverRuns) {
    auto h = monitor(rightCommand);
    taps.flagsChanged(rightCommand, 0x100010);
    h.reset();
    main.advance(1000);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyTest, DisabledNoticesReEnableTheTap) {
    const auto h = monitor(rightOption);
    EXPECT_EQ(taps.send({KeyEventType::tapDisabledByTimeout, 0, 0, 0}), TapVerdict::pass);
    EXPECT_EQ(taps.send({KeyEventType::tapDisabledByUserInput, 0, 0, 0}), TapVerdict::pass);
    EXPECT_EQ(taps.state->enables, 2);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyTest, WithoutAKeyCodeItWatchesTheStoredHotkeyCode) {
    TempDir dir;
    PreferenceStore preferences(dir.path() / "preferences.json");
    registerDefaultPreferences(preferences);
    EXPECT_EQ(Hotkey(preferences, taps, main).keyCode(), 61);
    preferences.setInteger(PrefKey::hotkeyCode, 105);
    EXPECT_EQ(Hotkey(preferences, taps, main).keyCode(), 105);
}

TEST_F(HotkeyTest, TriggerRequestsTakeTheKeysOwnCallbacksInOrder) {
    using Trigger::Action;
    struct Case {
        std::string name;
        std::int64_t code;
        std::vector<Action> actions;
        Calls calls;
    };
    // Pass-through keys start at once too: a trigger is no shortcut being typed.
    const std::vector<Case> cases{
        {"press then release", rightOption, {Action::press, Action::release}, {"down@0", "up@0"}},
        {"toggle alternates",
         rightCommand,
         {Action::toggle, Action::toggle, Action::toggle, Action::toggle},
         {"down@0", "up@0", "down@0", "up@0"}},
        {"repeated press starts once",
         f13,
         {Action::press, Action::press, Action::release, Action::release},
         {"down@0", "up@0"}},
        {"release without a hold", rightOption, {Action::release}, {}},
        {"no key", -1, {Action::press, Action::toggle}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const auto h = monitor(c.code);
        for (const Action action : c.actions) {
            EXPECT_EQ(h->trigger(action), c.code >= 0);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(h->isDown());
    }
}

TEST_F(HotkeyTest, ATriggeredHoldIgnoresOtherKeysAndTheKeyItself) {
    const auto h = monitor(rightOption);
    EXPECT_TRUE(h->trigger(Trigger::Action::toggle));
    // The desktop shortcut that ran the command is let go; the user may type.
    EXPECT_EQ(taps.flagsChanged(leftOption, 0), TapVerdict::pass);
    EXPECT_EQ(taps.keyDown(keyC), TapVerdict::pass);
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x100), TapVerdict::drop);
    main.advance(500);
    EXPECT_EQ(calls, Calls{"down@0"});
    EXPECT_TRUE(h->trigger(Trigger::Action::toggle));
    EXPECT_EQ(calls, (Calls{"down@0", "up@500"}));
    // The key works as before afterwards, other keys cancelling its hold.
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80040), TapVerdict::drop);
    EXPECT_EQ(taps.keyDown(keyA), TapVerdict::pass);
    EXPECT_EQ(calls, (Calls{"down@0", "up@500", "down@500", "cancel@500"}));
}

TEST(HotkeyLabel, ReadsTheLabelTable) {
    EXPECT_EQ(Hotkey::label(61), "Right Alt");
    EXPECT_EQ(Hotkey::label(54), "Right Super");
    EXPECT_EQ(Hotkey::label(63), "key 63") << "Fn / Globe is no key here";
    EXPECT_EQ(Hotkey::label(113), "F15");
    EXPECT_EQ(Hotkey::label(0), "key 0");
}

// Escape is told on every press and passes on to the application: outside a hold, during a
// triggered hold (the key still counts as held), and after the cancel of a hold it ends. Its
// release, our own tagged posts and other keys tell nothing; whether the triggered hold is the
// trigger command's is asked of the monitor.
TEST_F(HotkeyTest, EscapeIsToldOnEveryPressAndPasses) {
    const auto h = monitor(rightOption);
    EXPECT_EQ(taps.keyDown(escape), TapVerdict::pass);
    EXPECT_EQ(taps.keyUp(escape), TapVerdict::pass);
    EXPECT_EQ(taps.keyDown(escape, PasteChord::tag), TapVerdict::pass);
    EXPECT_EQ(taps.keyDown(keyC), TapVerdict::pass);
    EXPECT_EQ(calls, Calls{"escape@0"});
    EXPECT_FALSE(h->triggered());

    calls.clear();
    EXPECT_TRUE(h->trigger(Trigger::Action::toggle));
    EXPECT_TRUE(h->triggered());
    main.advance(100);
    EXPECT_EQ(taps.keyDown(escape), TapVerdict::pass);
    EXPECT_TRUE(h->trigger(Trigger::Action::toggle));
    EXPECT_FALSE(h->triggered());
    EXPECT_EQ(calls, (Calls{"down@0", "escape@100", "up@100"}));

    calls.clear();
    EXPECT_EQ(taps.flagsChanged(rightOption, 0x80040), TapVerdict::drop);
    EXPECT_FALSE(h->triggered());
    EXPECT_EQ(taps.keyDown(escape), TapVerdict::pass);
    EXPECT_EQ(calls, (Calls{"down@100", "cancel@100", "escape@100"}));
}

}  // namespace
