// Hotkeys through the portal's GlobalShortcuts: the watched keys are bound as shortcuts with their
// preferred triggers, Activated and Deactivated reach the tap's callback on the main queue as the
// press and release of the watched key, a changed key is bound in a new session, the session is
// closed when the taps go, and the portal going away releases a held key without a crash.
#include "Dictation/platform/linux/portal/PortalKeyboardTaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/hotkeys/Hotkey.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PortalStandIn.h"
#include "tests/support/SecretService.h"

namespace {

using Shortcut = PortalStandIn::Shortcut;

// Polls a condition of another process, for up to 5 s of real time.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class PortalKeyboardTapsTest : public ::testing::Test {
  protected:
    // A tap whose events are collected, checked to come on the main thread.
    std::unique_ptr<KeyboardTap> tap(std::vector<KeyEvent>& events) {
        return taps_->create([this, &events](const KeyEvent& event) {
            EXPECT_TRUE(main_.isMain());
            events.push_back(event);
            return TapVerdict::drop;
        });
    }

    // The portal's one open session binds `shortcuts` (a session being replaced may bind the
    // same list for a moment: it does not count).
    ::testing::AssertionResult boundAs(const std::vector<Shortcut>& shortcuts) {
        std::vector<Shortcut> seen;
        if (eventually([&] {
                const auto counts = portal_.counts();
                seen = portal_.shortcuts();
                return counts.created == counts.closed + 1 && counts.binds == counts.created &&
                       seen == shortcuts;
            })) {
            return ::testing::AssertionSuccess();
        }
        auto failure = ::testing::AssertionFailure() << "the portal binds";
        for (const Shortcut& s : seen) {
            failure << " " << s.id << "/" << s.description << "/" << s.trigger;
        }
        const auto counts = portal_.counts();
        return failure << " (sessions made " << counts.created << ", closed " << counts.closed
                       << ", binds " << counts.binds << ")";
    }

    bool allClosed() {
        return eventually([&] {
            const auto counts = portal_.counts();
            return counts.created == counts.closed;
        });
    }

    SecretService bus_{false};
    PortalStandIn portal_{PORTAL_STANDIN, bus_.address(), {}};
    ManualMainQueue main_;
    LogCapture log_;
    std::unique_ptr<PortalKeyboardTaps> taps_ = std::make_unique<PortalKeyboardTaps>(
        main_, PortalKeyboardTaps::defaultRoles(), bus_.address());
};

TEST_F(PortalKeyboardTapsTest, ActivatedAndDeactivatedArriveAsThePressAndReleaseOfTheWatchedKey) {
    struct Case {
        const char* name;
        std::uint16_t key;
        std::string trigger;
        KeyEvent down;
        KeyEvent up;
    };
    const Case cases[] = {
        {"F13", 105, "F13", {KeyEventType::keyDown, 105, 0, 0}, {KeyEventType::keyUp, 105, 0, 0}},
        // A bare modifier gets no preferred trigger: the user picks one in the desktop's dialog.
        {"Right Alt",
         61,
         "",
         {KeyEventType::flagsChanged, 61, 0x80040, 0},
         {KeyEventType::flagsChanged, 61, 0, 0}},
        {"Right Control",
         62,
         "",
         {KeyEventType::flagsChanged, 62, 0x42000, 0},
         {KeyEventType::flagsChanged, 62, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KeyEvent> events;
        auto hotkey = tap(events);
        ASSERT_NE(hotkey, nullptr);
        hotkey->watch(c.key);
        ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", c.trigger}}));

        ASSERT_TRUE(portal_.press("hold-to-talk"));
        ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 1; }));
        ASSERT_TRUE(portal_.release("hold-to-talk"));
        ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 2; }));
        EXPECT_EQ(events, (std::vector<KeyEvent>{c.down, c.up}));
        // The tap goes, and its session with it.
        hotkey.reset();
        ASSERT_TRUE(allClosed());
    }
}

TEST_F(PortalKeyboardTapsTest, TheHoldToTalkAndWriteKeysAreShortcutsOfOneSession) {
    std::vector<KeyEvent> hotkeyEvents;
    std::vector<KeyEvent> writeEvents;
    auto hotkey = tap(hotkeyEvents);
    auto write = tap(writeEvents);
    ASSERT_NE(write, nullptr);
    // Only two roles: a third tap gets none.
    std::vector<KeyEvent> none;
    EXPECT_EQ(tap(none), nullptr);
    hotkey->watch(105);
    write->watch(107);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F13"}, {"write", "Write mode", "F14"}}));

    ASSERT_TRUE(portal_.press("write"));
    ASSERT_TRUE(portal_.release("write"));
    ASSERT_TRUE(main_.pumpUntil([&] { return writeEvents.size() == 2; }));
    EXPECT_EQ(writeEvents, (std::vector<KeyEvent>{{KeyEventType::keyDown, 107, 0, 0},
                                                  {KeyEventType::keyUp, 107, 0, 0}}));
    EXPECT_TRUE(hotkeyEvents.empty());
}

TEST_F(PortalKeyboardTapsTest, AChangedKeyIsBoundInANewSessionAndTheOldOneClosed) {
    std::vector<KeyEvent> events;
    auto hotkey = tap(events);
    hotkey->watch(105);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F13"}}));
    hotkey->watch(113);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F15"}}));
    EXPECT_TRUE(eventually([&] {
        const auto counts = portal_.counts();
        return counts.created == 2 && counts.closed == 1;
    }));

    ASSERT_TRUE(portal_.press("hold-to-talk"));
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], (KeyEvent{KeyEventType::keyDown, 113, 0, 0}));

    // No key: the session ends and nothing is bound.
    hotkey->watch(std::nullopt);
    EXPECT_TRUE(eventually([&] { return portal_.counts().closed == 2; }));
}

TEST_F(PortalKeyboardTapsTest, TheSessionIsClosedWhenTheTapsGo) {
    std::vector<KeyEvent> events;
    auto hotkey = tap(events);
    hotkey->watch(105);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F13"}}));
    hotkey.reset();
    taps_.reset();
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(portal_.counts().created, 1U);
    EXPECT_FALSE(portal_.press("hold-to-talk"));
    main_.runUntilIdle();
    EXPECT_TRUE(events.empty());
}

TEST_F(PortalKeyboardTapsTest, TheSessionClosedByTheDesktopReleasesAHeldKey) {
    std::vector<KeyEvent> events;
    auto hotkey = tap(events);
    hotkey->watch(105);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F13"}}));
    ASSERT_TRUE(portal_.press("hold-to-talk"));
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 1; }));

    ASSERT_TRUE(portal_.closeSessions());
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (KeyEvent{KeyEventType::keyUp, 105, 0, 0}));
    EXPECT_TRUE(
        log_.contains("hotkey: the desktop closed the shortcut session; the hotkey is off"));
    // Another key is bound in a session of its own again.
    hotkey->watch(107);
    EXPECT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F14"}}));
}

TEST_F(PortalKeyboardTapsTest, ThePortalGoingAwayReleasesAHeldKey) {
    std::vector<KeyEvent> events;
    auto hotkey = tap(events);
    hotkey->watch(105);
    ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", "F13"}}));
    ASSERT_TRUE(portal_.press("hold-to-talk"));
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 1; }));

    portal_.stop();
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (KeyEvent{KeyEventType::keyUp, 105, 0, 0}));
    EXPECT_TRUE(log_.contains("hotkey: the desktop portal went away"));
    // A later change of key finds no portal and says so; nothing hangs.
    hotkey->watch(107);
    EXPECT_TRUE(eventually([&] { return log_.contains("hotkey: the desktop portal made no"); }));

    // A restarted portal knows no session: the shortcut is bound in a new one and works.
    PortalStandIn restarted(PORTAL_STANDIN, bus_.address(), {});
    ASSERT_TRUE(eventually([&] {
        return restarted.shortcuts() ==
               std::vector<Shortcut>{{"hold-to-talk", "Hold to talk", "F14"}};
    }));
    EXPECT_TRUE(log_.contains("hotkey: the desktop portal is back"));
    ASSERT_TRUE(restarted.press("hold-to-talk"));
    ASSERT_TRUE(main_.pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2], (KeyEvent{KeyEventType::keyDown, 107, 0, 0}));
}

TEST_F(PortalKeyboardTapsTest, TheHotkeyMonitorHoldsAndReleasesThroughTheDesktopsShortcut) {
    struct Case {
        const char* name;
        std::int64_t key;
        std::int64_t waitMs;  // a key other programs need as a modifier counts after 250 ms
    };
    const Case cases[] = {{"F13", 105, 0}, {"Right Control", 62, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hotkey hotkey(c.key, *taps_, main_);
        int downs = 0;
        int ups = 0;
        hotkey.onDown = [&] { ++downs; };
        hotkey.onUp = [&] { ++ups; };
        ASSERT_TRUE(hotkey.start());
        ASSERT_TRUE(boundAs({{"hold-to-talk", "Hold to talk", c.key == 105 ? "F13" : ""}}));

        ASSERT_TRUE(portal_.press("hold-to-talk"));
        ASSERT_TRUE(main_.pumpUntil([&] { return hotkey.isDown(); }));
        EXPECT_EQ(downs, c.waitMs > 0 ? 0 : 1);
        main_.advance(c.waitMs);
        EXPECT_EQ(downs, 1);
        ASSERT_TRUE(portal_.release("hold-to-talk"));
        ASSERT_TRUE(main_.pumpUntil([&] { return ups == 1; }));
        EXPECT_FALSE(hotkey.isDown());
        hotkey.stop();
        ASSERT_TRUE(allClosed());
    }
}

}  // namespace
