#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/X11KeyboardTap.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/Process.h"
#include "tests/support/TestWindow.h"
#include "tests/support/XServer.h"

namespace {

// The real keyboard watch under the monitor: xdotool stands in for the user's keyboard.
TEST(HotkeyX11, RightAltHoldStartsAndStopsOnceAndALetterDuringTheHoldCancels) {
    XServer x;
    TestWindow window(x, "TalvexHotkey");
    ASSERT_TRUE(window.activate());
    ManualMainQueue main;
    SystemClock clock;
    X11KeyboardTaps taps(main, std::make_shared<OwnKeyPosts>(clock), x.display());
    Hotkey hotkey(61, taps, main);
    std::vector<std::string> calls;
    hotkey.onDown = [&] { calls.push_back("down"); };
    hotkey.onUp = [&] { calls.push_back("up"); };
    hotkey.onCancel = [&] { calls.push_back("cancel"); };
    ASSERT_TRUE(hotkey.start());

    Process hold({"xdotool", "keydown", "108", "sleep", "1", "keyup", "108"}, x.env());
    ASSERT_TRUE(main.pumpUntil([&] { return calls.size() == 1; }, 5000));
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
    ASSERT_TRUE(main.pumpUntil([&] { return calls.size() == 2; }, 5000));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(hold.wait(), 0);

    calls.clear();
    ASSERT_EQ(Process::run({"xdotool", "keydown", "108", "key", "38", "keyup", "108"}, x.env()), 0);
    main.pumpUntil([&] { return !hotkey.isDown() && calls.size() >= 2; }, 3000);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "cancel"}));
    EXPECT_FALSE(hotkey.isDown());
    // Right Alt never reached the window; the letter did.
    EXPECT_EQ(window.waitForKeys([](const std::string& k) { return !k.empty(); }), "a\n");
}

// A pass-through key reaches the window and counts as a hold only after 250 ms.
TEST(HotkeyX11, RightControlPassesThroughAndStartsAfterItsHoldTime) {
    XServer x;
    TestWindow window(x, "TalvexPass");
    ASSERT_TRUE(window.activate());
    ManualMainQueue main;
    SystemClock clock;
    X11KeyboardTaps taps(main, std::make_shared<OwnKeyPosts>(clock), x.display());
    Hotkey hotkey(62, taps, main);
    std::vector<std::string> calls;
    hotkey.onDown = [&] { calls.push_back("down"); };
    hotkey.onUp = [&] { calls.push_back("up"); };
    ASSERT_TRUE(hotkey.start());

    ASSERT_EQ(Process::run({"xdotool", "keydown", "105"}, x.env()), 0);
    ASSERT_TRUE(main.pumpUntil([&] { return hotkey.isDown(); }, 5000));
    EXPECT_TRUE(calls.empty());
    main.advance(250);
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
    ASSERT_EQ(Process::run({"xdotool", "keyup", "105"}, x.env()), 0);
    ASSERT_TRUE(main.pumpUntil([&] { return calls.size() == 2; }, 5000));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(window.waitForKeys([](const std::string& k) { return !k.empty(); }), "Control_R\n");
}

}  // namespace
