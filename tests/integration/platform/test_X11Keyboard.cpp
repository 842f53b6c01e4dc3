#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/X11KeyPoster.h"
#include "Dictation/platform/linux/X11KeyboardTap.h"
#include "Dictation/platform/linux/XConnection.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PasteChord.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestWindow.h"
#include "tests/support/XServer.h"

namespace {

class X11Keyboard : public ::testing::Test {
  protected:
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(Process::run(args, x.env()), 0);
    }

    // A tap that records every event; the verdict drops the swallowed key.
    std::unique_ptr<KeyboardTap> recordingTap() {
        return taps.create([this](const KeyEvent& e) {
            events.push_back(e);
            return TapVerdict::pass;
        });
    }

    bool waitForEvents(std::size_t n) {
        return main.pumpUntil([&] { return events.size() >= n; }, 5000);
    }

    XServer x;
    ManualMainQueue main;
    SystemClock clock;
    std::shared_ptr<OwnKeyPosts> posts = std::make_shared<OwnKeyPosts>(clock);
    X11KeyboardTaps taps{main, posts, x.display()};
    X11KeyPoster poster{posts, x.display()};
    std::vector<KeyEvent> events;
};

TEST_F(X11Keyboard, SeesRightAltF13AndLettersWithTheirCodesAndFlags) {
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    xdotool({"keydown", "108"});
    xdotool({"keydown", "64"});
    xdotool({"keyup", "64"});
    xdotool({"keyup", "108"});
    xdotool({"key", "191"});
    xdotool({"key", "38"});
    ASSERT_TRUE(waitForEvents(8));
    const std::vector<KeyEvent> expected{
        {KeyEventType::flagsChanged, 61, 0x80040, 0},  // Right Alt down
        {KeyEventType::flagsChanged, 58, 0x80060, 0},  // Left Option down as well
        {KeyEventType::flagsChanged, 58, 0x80040, 0},
        {KeyEventType::flagsChanged, 61, 0, 0},
        {KeyEventType::keyDown, 105, 0, 0},  // F13
        {KeyEventType::keyUp, 105, 0, 0},
        {KeyEventType::keyDown, 0, 0, 0},  // A
        {KeyEventType::keyUp, 0, 0, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST_F(X11Keyboard, SwallowedKeyNeverReachesTheWindowButTypingDuringItsHoldDoes) {
    TestWindow window(x, "TalvexTest");
    ASSERT_TRUE(window.activate());
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    tap->swallow(61);
    const auto replayed = [&] {
        return std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
            return e.keyCode == 0 && e.type == KeyEventType::keyDown &&
                   e.userData == PasteChord::tag;
        });
    };
    const auto typed = [&] {
        return std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
            return e.keyCode == 0 && e.type == KeyEventType::keyDown && e.userData == 0;
        });
    };
    xdotool({"keydown", "108"});
    xdotool({"key", "38"});
    // The main queue sees the letter, ends the grab and replays it, tagged as this system's own.
    ASSERT_TRUE(main.pumpUntil([&] { return replayed() == 1; }, 5000));
    EXPECT_EQ(typed(), 1);
    // Once the grab is gone the next letter of the same hold goes straight to the window,
    // without a second replay.
    xdotool({"key", "56"});
    main.pumpUntil([] { return false; }, 300);
    EXPECT_EQ(replayed(), 1);
    xdotool({"keyup", "108"});
    xdotool({"key", "54"});
    // The letters of the hold arrive with Alt held (as Option+A would), so the text field
    // inserts only the later C; the key list shows everything that reached the window.
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }), "c");
    EXPECT_EQ(window.keys(), "a\nb\nc\n");

    // Without the swallow the key reaches the window again.
    tap->swallow(std::nullopt);
    xdotool({"key", "108"});
    xdotool({"key", "40"});
    main.pumpUntil([] { return false; }, 200);
    EXPECT_EQ(window.waitForText([](const std::string& t) { return t.size() >= 2; }), "cd");
    EXPECT_EQ(window.keys(), "a\nb\nc\nAlt_R\nd\n");
}

TEST_F(X11Keyboard, PosterPastesTheClipboardWithControlVAndItsEventsComeBackTagged) {
    TempDir dir;
    std::ofstream(dir.path() / "clip") << "pasted by the chord";
    Process xclip({"xclip", "-selection", "clipboard", "-i", (dir.path() / "clip").string()},
                  x.env());
    ASSERT_EQ(xclip.wait(5000), 0) << "xclip forks and its first process ends";
    TestWindow window(x, "TalvexTest");
    ASSERT_TRUE(window.activate());
    // Two watches, as the dictation and Write keys have: each sees every event tagged.
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    std::vector<KeyEvent> writeKeyEvents;
    const auto writeTap = taps.create([&](const KeyEvent& e) {
        writeKeyEvents.push_back(e);
        return TapVerdict::pass;
    });
    ASSERT_TRUE(writeTap);
    for (const KeyStep& step : PasteChord::steps(PasteMethod::cmdV)) {
        EXPECT_TRUE(poster.post(step));
    }
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }),
              "pasted by the chord");
    ASSERT_TRUE(
        main.pumpUntil([&] { return events.size() >= 4 && writeKeyEvents.size() >= 4; }, 5000));
    for (const auto* seen : {&events, &writeKeyEvents}) {
        for (const auto& e : *seen) {
            EXPECT_EQ(e.userData, PasteChord::tag) << e.keyCode;
        }
        EXPECT_EQ((*seen)[0].keyCode, 59) << "Command became Control";
        EXPECT_EQ((*seen)[1].keyCode, 9);
    }
}

TEST_F(X11Keyboard, ModifierFlagsHeldNow) {
    EXPECT_EQ(poster.flagsNow(), 0u);
    xdotool({"keydown", "108"});
    EXPECT_EQ(poster.flagsNow(), 0x80040u);
    xdotool({"keydown", "105"});
    EXPECT_EQ(poster.flagsNow(), 0x80040u | 0x42000u);
    xdotool({"keyup", "108"});
    xdotool({"keyup", "105"});
    EXPECT_EQ(poster.flagsNow(), 0u);
}

// Another program holds a grab of the key: the grab request fails with an X error, which is
// logged, and the watch goes on over the same connection.
TEST_F(X11Keyboard, AKeyGrabbedElsewhereIsLoggedAndTheWatchGoesOn) {
    const auto other = XConnection::open(x.display());
    ASSERT_TRUE(other);
    ASSERT_TRUE(
        other->succeeded(xcb_grab_key_checked(other->get(), 0, other->root(), XCB_MOD_MASK_ANY, 108,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    LogCapture logs;
    const auto tap = recordingTap();
    ASSERT_TRUE(tap);
    tap->swallow(61);
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0],
              "keyboard watch: key 61 is grabbed by another program; its events reach the "
              "applications");
    xdotool({"key", "38"});
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[0], (KeyEvent{KeyEventType::keyDown, 0, 0, 0}));
}

TEST(X11KeyboardFaults, NoDisplayMeansNoTapAndNoPosts) {
    ManualMainQueue main;
    SystemClock clock;
    auto posts = std::make_shared<OwnKeyPosts>(clock);
    X11KeyboardTaps taps(main, posts, ":4711");
    EXPECT_EQ(taps.create([](const KeyEvent&) { return TapVerdict::pass; }), nullptr);
    X11KeyPoster poster(posts, ":4711");
    EXPECT_FALSE(poster.post({9, true, 0, 0}));
    EXPECT_EQ(poster.flagsNow(), 0u);
}

TEST(X11KeyboardFaults, ADisplayThatGoesAwayDisablesTheTapWithoutACrash) {
    ManualMainQueue main;
    SystemClock clock;
    auto posts = std::make_shared<OwnKeyPosts>(clock);
    auto x = std::make_unique<XServer>(false);
    X11KeyboardTaps taps(main, posts, x->display());
    std::vector<KeyEvent> events;
    const auto tap = taps.create([&](const KeyEvent& e) {
        events.push_back(e);
        return TapVerdict::pass;
    });
    ASSERT_TRUE(tap);
    x.reset();
    ASSERT_TRUE(main.pumpUntil([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events.back().type, KeyEventType::tapDisabledByUserInput);
    tap->enable();  // the display is gone: it stays off
    tap->swallow(61);
}

}  // namespace
