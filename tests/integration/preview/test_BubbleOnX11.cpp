// The bubble on a real X server (Xvfb + openbox + compositor): it shows without taking the focus
// from the window being dictated into, typing still reaches that window, the pointer goes through
// it, and it sits below the pointer near the top and shifted left near the right edge. Saves the
// screenshots of both looks near those edges.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/X11Compositing.h"
#include "Dictation/preview/PreviewPanel.h"
#include "Dictation/preview/QtPreviewBubble.h"
#include "tests/integration/preview/PreviewDesktop.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestWindow.h"

namespace {

class BubbleOnX11 : public ::testing::Test {
  protected:
    void SetUp() override { registerDefaultPreferences(prefs); }

    // Shows `text` and lets the X server map and draw the bubble.
    unsigned long show(QtPreviewBubble& bubble, const std::string& text) {
        bubble.show(text);
        const auto id = static_cast<unsigned long>(bubble.panel().winId());
        EXPECT_TRUE(processEventsUntil([&] { return desktop.isViewable(id); }, 5000));
        // The pop-in lasts 0.12 s; let it end before anything is read off the screen.
        processEventsUntil([] { return false; }, 300);
        return id;
    }
    void movePointer(int x, int y) {
        desktop.xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        processEventsUntil([] { return false; }, 50);
    }

    PreviewDesktop& desktop = PreviewDesktop::get();
    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
};

TEST_F(BubbleOnX11, TheFocusedWindowKeepsTheFocusAndTheKeysWhileTheBubbleShows) {
    for (const char* style : {"comic", "classic"}) {
        SCOPED_TRACE(style);
        prefs.setString(PrefKey::bubbleStyle, style);
        TestWindow target(desktop.x(), "DictationTarget");
        ASSERT_TRUE(target.activate());
        movePointer(300, 300);
        QtPreviewBubble bubble(prefs);
        const auto id = show(bubble, "Listening\u2026");
        show(bubble, "hello from the test");
        show(bubble, "hello from the test model, a little longer now");
        EXPECT_EQ(desktop.activeWindow(), target.window());
        EXPECT_FALSE(bubble.panel().isActiveWindow());

        desktop.xdotool({"type", "--delay", "20", "typed"});
        EXPECT_EQ(target.waitForText([](const std::string& t) { return t == "typed"; }), "typed");
        EXPECT_EQ(desktop.activeWindow(), target.window());

        // The pointer over the bubble is over whatever lies beneath it.
        const QRect frame = bubble.panel().geometry();
        movePointer(frame.center().x(), frame.center().y());
        EXPECT_NE(desktop.windowUnderPointer(), id);
        EXPECT_TRUE(desktop.isViewable(id));
        // Moving the pointer does not move the bubble: its anchor stays.
        show(bubble, "hello from the test model, a little longer now");
        EXPECT_EQ(bubble.panel().geometry(), frame);
        EXPECT_EQ(bubble.anchor(), QPointF(300, 300));
        bubble.hide();
        processEventsUntil([&] { return !desktop.isViewable(id); }, 5000);
        EXPECT_FALSE(desktop.isViewable(id));
    }
}

TEST_F(BubbleOnX11, NearTheTopAndRightEdgesOfTheScreen) {
    TestWindow target(desktop.x(), "DictationTarget");
    ASSERT_TRUE(target.activate());
    struct Case {
        const char* style;
        const char* edge;
        int x;
        int y;
    };
    // The screen is 1280 × 1024.
    const Case cases[] = {{"comic", "top", 380, 6},
                          {"comic", "right", 1276, 420},
                          {"classic", "top", 380, 6},
                          {"classic", "right", 1276, 420}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + c.edge);
        prefs.setString(PrefKey::bubbleStyle, c.style);
        const bool top = std::string(c.edge) == "top";
        // The window being dictated into, in the picture beside the bubble.
        desktop.xdotool({"windowmove", "--sync", std::to_string(target.window()),
                         top ? "90" : "760", top ? "110" : "300"});
        ASSERT_TRUE(target.activate());
        movePointer(c.x, c.y);
        QtPreviewBubble bubble(prefs);
        show(bubble,
             "Send the quarterly report to Dana before Friday and ask her to check the "
             "numbers in the second table");
        const QRect frame = bubble.panel().geometry();
        if (std::string(c.edge) == "top") {
            EXPECT_GE(frame.top(), c.y);
        } else {
            EXPECT_EQ(frame.right() + 1, 1280 - 4);
            EXPECT_LT(frame.bottom(), c.y);
        }
        EXPECT_EQ(desktop.activeWindow(), target.window());
        desktop.screenshot(desktop.screenshotPath(std::string("bubble-") + c.style + "-" + c.edge),
                           640, 220, top ? 40 : 640, top ? 0 : 230);
        bubble.hide();
    }
}

// Stops the desktop's compositor; starts it again when it goes, whatever happened meanwhile.
struct NoCompositor {
    explicit NoCompositor(PreviewDesktop& d) : desktop(d) { desktop.stopCompositor(); }
    ~NoCompositor() { desktop.startCompositor(); }
    NoCompositor(const NoCompositor&) = delete;
    NoCompositor& operator=(const NoCompositor&) = delete;
    PreviewDesktop& desktop;
};

// Without a compositing manager a translucent window shows black where it is transparent: the
// window is then shaped to the balloon, so the desktop shows around it. With one it is not.
TEST_F(BubbleOnX11, WithoutACompositorTheWindowIsShapedToTheBalloon) {
    // A white window wider and taller than the bubble, under all of it.
    TestWindow under(desktop.x(), "UnderTheBubble");
    desktop.xdotool({"windowsize", "--sync", std::to_string(under.window()), "700", "320"});
    desktop.xdotool({"windowmove", "--sync", std::to_string(under.window()), "200", "260"});
    ASSERT_TRUE(under.activate());
    X11Compositing compositing(desktop.x().display());
    ASSERT_TRUE(processEventsUntil([&] { return compositing.managerRunning(); }, 5000));
    std::optional<NoCompositor> off(std::in_place, desktop);
    ASSERT_TRUE(processEventsUntil([&] { return !compositing.managerRunning(); }, 5000));

    for (const char* style : {"comic", "classic"}) {
        SCOPED_TRACE(style);
        prefs.setString(PrefKey::bubbleStyle, style);
        movePointer(550, 520);
        const auto before = dir.path() / (std::string("before-") + style + ".png");
        desktop.screenshot(before, 640, 260, 230, 300);

        QtPreviewBubble bubble(prefs, {}, [&] { return compositing.managerRunning(); });
        show(bubble, "Send the quarterly report to Dana before Friday");
        ASSERT_TRUE(bubble.shaped());
        const QRect frame = bubble.panel().geometry();
        const QRegion mask = bubble.panel().mask();
        EXPECT_FALSE(mask.contains(QPoint(0, 0)))
            << "the corner is outside the balloon; mask " << mask.boundingRect().x() << ","
            << mask.boundingRect().y() << " " << mask.rectCount() << " rects";
        EXPECT_TRUE(mask.contains(QPoint(frame.width() / 2, frame.height() / 2)));

        const auto after =
            desktop.screenshotPath(std::string("bubble-") + style + "-no-compositor");
        desktop.screenshot(after, 640, 260, 230, 300);
        // The frame's corner shows what was there before the bubble came up, not black.
        const int cx = frame.left() - 230;
        const int cy = frame.top() - 300;
        ASSERT_TRUE(cx >= 0 && cy >= 0 && cx + frame.width() <= 640 && cy + frame.height() <= 260)
            << "the bubble left the screenshot";
        EXPECT_EQ(desktop.pixel(after, cx, cy), desktop.pixel(before, cx, cy));
        EXPECT_NE(desktop.pixel(after, cx, cy), "srgb(0,0,0)");
        bubble.hide();
    }

    // With a compositor again the window is the whole translucent rectangle, unshaped.
    off.reset();
    ASSERT_TRUE(processEventsUntil([&] { return compositing.managerRunning(); }, 5000));
    QtPreviewBubble bubble(prefs, {}, [&] { return compositing.managerRunning(); });
    show(bubble, "Hello");
    EXPECT_FALSE(bubble.shaped());
    EXPECT_TRUE(bubble.panel().mask().isEmpty());
    bubble.hide();
}

}  // namespace
