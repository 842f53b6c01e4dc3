#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/platform/linux/wayland/SwayKeyboardTap.h"
#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"
#include "DictationKit/Dispatch.h"
#include "tests/integration/wayland/SwayFixture.h"
#include "tests/support/FootWindow.h"
#include "tests/support/Process.h"
#include "tests/support/SwaySession.h"

namespace {

constexpr std::uint16_t rightOption = 61;
constexpr std::uint16_t f13 = 105;
constexpr std::uint16_t keyA = 0;
// X keycodes of the test's keyboard.
constexpr int altR = 108;
constexpr int xF13 = 191;
constexpr int xA = 38;
constexpr int xB = 56;
constexpr int xR = 27;
constexpr int xX = 53;

class SwayKeyboardTap : public SwayFixture {
  protected:
    std::unique_ptr<KeyboardTap> recordingTap() {
        return taps.create([this](const KeyEvent& e) {
            events.push_back(e);
            return TapVerdict::drop;
        });
    }

    bool waitForEvents(std::size_t n) {
        return main.pumpUntil([&] { return events.size() >= n; }, 5000);
    }

    ManualMainQueue main;
    SwayKeyboardTaps taps{main, sway->ipcSocket()};
    std::vector<KeyEvent> events;
};

TEST_F(SwayKeyboardTap, PressAndReleaseOfModifierAndOrdinaryKeysArriveAsX11WouldDeliverThem) {
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    tap->watch(rightOption);
    keys({altR, -altR});
    ASSERT_TRUE(waitForEvents(2));
    tap->watch(f13);
    keys({xF13, -xF13, altR, -altR});
    ASSERT_TRUE(waitForEvents(4));
    main.pumpUntil([] { return false; }, 300);
    const std::vector<KeyEvent> expected{
        {KeyEventType::flagsChanged, rightOption, 0x80040, 0},
        {KeyEventType::flagsChanged, rightOption, 0, 0},
        {KeyEventType::keyDown, f13, 0, 0},
        {KeyEventType::keyUp, f13, 0, 0},
    };
    // Right Alt, no longer bound, brings nothing.
    EXPECT_EQ(events, expected);
}

TEST_F(SwayKeyboardTap, TheBoundKeyIsKeptFromTheWindowUntilTheTapGoes) {
    FootWindow window(*sway);
    ASSERT_TRUE(window.waitFocused());
    {
        const auto tap = recordingTap();
        ASSERT_TRUE(tap);
        tap->swallow(keyA);
        keys({xB, -xB, xA, -xA, xR, -xR});
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_TRUE(window.waitForText("br")) << window.text();
        EXPECT_EQ(events, (std::vector<KeyEvent>{{KeyEventType::keyDown, keyA, 0, 0},
                                                 {KeyEventType::keyUp, keyA, 0, 0}}));
    }
    keys({xA, -xA});
    EXPECT_TRUE(window.waitForText("bra")) << window.text();
}

// sway fires no release binding when the key goes up while another is held; the next press
// ends that hold before it starts a new one.
TEST_F(SwayKeyboardTap, AReleaseSwayDidNotReportEndsTheHoldAtTheNextPress) {
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    tap->watch(rightOption);
    keys({altR, xX, -altR, -xX});
    ASSERT_TRUE(waitForEvents(1));
    keys({altR, -altR});
    ASSERT_TRUE(waitForEvents(4));
    const std::vector<KeyEvent> expected{
        {KeyEventType::flagsChanged, rightOption, 0x80040, 0},
        {KeyEventType::flagsChanged, rightOption, 0, 0},
        {KeyEventType::flagsChanged, rightOption, 0x80040, 0},
        {KeyEventType::flagsChanged, rightOption, 0, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST(SwayKeyboardTaps, NoTapWithoutSway) {
    ManualMainQueue main;
    SwayKeyboardTaps taps(main, "/nonexistent/sway-ipc.sock");
    EXPECT_EQ(taps.create([](const KeyEvent&) { return TapVerdict::pass; }), nullptr);
}

}  // namespace
