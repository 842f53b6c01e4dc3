#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/KWinSession.h"
#include "tests/support/WaylandTextWindow.h"
#include "tests/support/kwin_fake_input/KWinFakeKeyboard.h"

namespace {

// evdev codes of a US keyboard.
constexpr std::uint32_t keyH = 35;
constexpr std::uint32_t keyI = 23;
constexpr std::uint32_t keyLeftShift = 42;
constexpr std::uint32_t key1 = 2;

TEST(KWinFakeKeyboard, KeysTypedThroughFakeInputLandInTheFocusedWindow) {
    KWinSession kwin(false, {{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}});
    WaylandTextWindow window(WAYLAND_TEXT_WINDOW, kwin.env(), "org.example.Typed");
    ASSERT_TRUE(window.waitFocused());
    const auto keyboard = KWinFakeKeyboard::open(kwin.waylandDisplay());
    ASSERT_TRUE(keyboard);
    EXPECT_TRUE(keyboard->tap({keyH, keyI}));
    EXPECT_TRUE(keyboard->key(keyLeftShift, true));
    EXPECT_TRUE(keyboard->tap({key1}));
    EXPECT_TRUE(keyboard->key(keyLeftShift, false));
    EXPECT_TRUE(keyboard->tap({keyH}));
    EXPECT_TRUE(window.waitForText("hi!h"));
}

// Without the variable, KWin keeps the protocol for the clients it trusts.
TEST(KWinFakeKeyboard, KWinOffersFakeInputToAnOrdinaryClientOnlyWithoutPermissionChecks) {
    KWinSession kwin;
    EXPECT_EQ(KWinFakeKeyboard::open(kwin.waylandDisplay()), nullptr);
}

}  // namespace
