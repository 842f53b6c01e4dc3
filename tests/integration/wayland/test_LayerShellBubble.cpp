// The preview bubble as a layer surface on a real headless sway, over foot (a native Wayland
// window): its pixels are on the screen where it says, above the focused window; the focus and
// the keys stay with foot; hide() takes it off the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QRect>

#include <nlohmann/json.hpp>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/wayland/LayerShellOverlay.h"
#include "Dictation/platform/linux/wayland/SwayFocusedArea.h"
#include "Dictation/preview/OverlayPreviewBubble.h"
#include "tests/integration/wayland/ScreenChange.h"
#include "tests/integration/wayland/SwayFixture.h"
#include "tests/support/FootWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualPointer.h"

namespace {

// X keycodes of the US layout.
constexpr int keyH = 43;
constexpr int keyI = 31;

// sway's focus, as the application gives it to the bubble.
OverlayPreviewBubble::FocusLocation focusOn(const SwaySession& sway) {
    return [socket = sway.ipcSocket()]() -> std::optional<OverlayPreviewBubble::FocusedArea> {
        const auto area = swayFocusedArea(socket);
        if (!area) {
            return std::nullopt;
        }
        const auto rect = [](const SwayTree::Rect& r) {
            return QRect(r.x, r.y, r.width, r.height);
        };
        OverlayPreviewBubble::FocusedArea focused{rect(area->output), std::nullopt};
        if (area->window) {
            focused.window = rect(*area->window);
        }
        return focused;
    };
}

// Shows the bubble until it is up: a compositor slow to answer on a loaded machine costs a
// bubble, and the application's next refresh (twice a second) brings it.
bool showUntilUp(OverlayPreviewBubble& bubble, const std::string& text) {
    return processEventsUntil(
        [&] {
            bubble.show(text);
            return bubble.isVisible();
        },
        10000);
}

class LayerShellBubble_ : public SwayFixture {
  protected:
    LayerShellBubble_() { qtTestApp(); }

    // The whole output as grim sees it through the compositor (the suite's sway by default).
    QImage screenshot(const std::string& name, const SwaySession* on = nullptr) {
        const auto file = dir.path() / (name + ".png");
        if (Process::run({"grim", file.string()}, (on != nullptr ? on : sway.get())->env(), "",
                         10000) != 0) {
            return {};
        }
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    }

    // Screenshots until `done` holds for one (the compositor shows a commit at its next frame),
    // at most 5 s; the last one.
    QImage screenshotWhen(const std::string& name, const std::function<bool(const QImage&)>& done,
                          const SwaySession* on = nullptr) {
        QImage shot;
        processEventsUntil(
            [&] {
                shot = screenshot(name, on);
                return !shot.isNull() && done(shot);
            },
            5000);
        return shot;
    }

    // $TALVEX_SCREENSHOTS/name.png when set, else in the test's folder.
    std::string screenshotPath(const std::string& name) const {
        const char* folder = std::getenv("TALVEX_SCREENSHOTS");
        return ((folder != nullptr && *folder != '\0' ? std::filesystem::path(folder)
                                                      : dir.path()) /
                (name + ".png"))
            .string();
    }

    // The rectangle of the focused window in sway's tree, and whether it is foot's.
    std::optional<QRect> focusedWindowOf(pid_t pid) {
        const auto area = swayFocusedArea(sway->ipcSocket());
        const auto tree = dir.path() / "tree.json";
        sway->swaymsg({"-t", "get_tree", "-r"}, tree.string());
        std::ifstream in(tree);
        const auto json = nlohmann::json::parse(in, nullptr, false);
        const auto focused = SwayTree::focusedWindow(json);
        if (!area || !area->window || !focused || focused->pid != pid) {
            return std::nullopt;
        }
        const auto& r = *area->window;
        return QRect(r.x, r.y, r.width, r.height);
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
};

TEST_F(LayerShellBubble_, ShowsOverTheFocusedWindowWithoutTakingTheFocusOrTheKeys) {
    FootWindow window(*sway);
    ASSERT_TRUE(window.waitFocused());
    // Its rectangle once sway has laid it out (the title bar comes after the first layout).
    std::optional<QRect> foot;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto now = focusedWindowOf(window.pid());
        const bool settled = now && now == foot;
        foot = now;
        return settled;
    }));
    const QImage before = screenshot("before");
    ASSERT_FALSE(before.isNull());

    struct Case {
        const char* style;
        BubbleStyle expected;
    };
    for (const Case& c :
         {Case{"comic", BubbleStyle::comic}, Case{"classic", BubbleStyle::classic}}) {
        SCOPED_TRACE(c.style);
        prefs.setString(PrefKey::bubbleStyle, c.style);
        OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(sway->waylandDisplay()),
                                    focusOn(*sway));
        ASSERT_TRUE(showUntilUp(bubble, "Hello from the bubble on sway"));
        EXPECT_EQ(bubble.style(), c.expected);
        EXPECT_EQ(bubble.labelText(), "Hello from the bubble on sway");

        // Anchored 48 above the bottom centre of foot's window, the bubble just above it.
        const QRect frame = bubble.frame();
        EXPECT_EQ(bubble.anchor(),
                  QPointF(foot->x() + foot->width() / 2.0, foot->bottom() + 1 - 48));
        EXPECT_NEAR(frame.center().x(), bubble.anchor().x(), 1.0);
        EXPECT_LE(frame.bottom(), bubble.anchor().y());
        EXPECT_TRUE(foot->contains(frame));

        // On the screen: what changed lies in the frame and fills most of it.
        // The classic look's nearly black differs little from the terminal's: its text shows.
        const int least =
            c.expected == BubbleStyle::comic ? frame.width() * frame.height() / 3 : 20 * 30;
        const QImage shown = screenshotWhen(
            "shown", [&](const QImage& shot) { return changed(before, shot).pixels > least; });
        const Change change = changed(before, shown);
        EXPECT_GT(change.pixels, least);
        EXPECT_TRUE(frame.contains(change.bounds)) << change.bounds.x() << "," << change.bounds.y();
        if (c.expected == BubbleStyle::comic) {
            // The balloon is white over the dark terminal.
            EXPECT_GT(whitePixels(shown, frame), frame.width() * frame.height() / 4);
            // The README's picture: the bubble over foot, in
            // $TALVEX_SCREENSHOTS/bubble-on-sway.png when that is set.
            QRect around(0, 0, 560, 220);
            around.moveCenter(frame.center());
            const QImage picture = shown.copy(around.intersected(shown.rect()));
            EXPECT_TRUE(picture.save(QString::fromStdString(screenshotPath("bubble-on-sway"))));
        } else {
            EXPECT_LT(whitePixels(shown, frame), frame.width() * frame.height() / 10);
            EXPECT_GT(whitePixels(shown, frame), 20);
        }

        // The focus and the keys stay with foot.
        EXPECT_EQ(focusedWindowOf(window.pid()), foot);
        keys({keyH, -keyH, keyI, -keyI});
        EXPECT_TRUE(
            window.waitForText(std::string(c.expected == BubbleStyle::comic ? "hi" : "hihi")))
            << window.text();

        // Once hidden, the screen is as it was.
        bubble.hide();
        EXPECT_FALSE(bubble.isVisible());
        const QImage hidden = screenshotWhen(
            "hidden", [&](const QImage& shot) { return changed(before, shot).pixels == 0; });
        EXPECT_EQ(changed(before, hidden).pixels, 0);
    }
}

// Without a compositor, and when it goes away while the bubble is up, the bubble is simply not
// shown: no crash, no wait, one line in the log.
TEST_F(LayerShellBubble_, WithoutACompositorThereIsNoBubbleAndOneLogLine) {
    LogCapture logs;
    const auto somewhere = [] {
        return std::optional<OverlayPreviewBubble::FocusedArea>{{QRect(0, 0, 1280, 720), {}}};
    };
    {
        OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open("/nonexistent/wayland-9"),
                                    somewhere);
        bubble.show("nobody sees this");
        bubble.show("nor this");
        EXPECT_FALSE(bubble.isVisible());
    }
    {
        auto own = std::make_unique<SwaySession>();
        OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(own->waylandDisplay()),
                                    somewhere);
        ASSERT_TRUE(showUntilUp(bubble, "up"));
        own.reset();
        bubble.hide();
        bubble.show("sway went away");
        EXPECT_FALSE(bubble.isVisible());
        bubble.show("and stays away");
        EXPECT_FALSE(bubble.isVisible());
    }
    int noBubble = 0;
    for (const auto& line : logs.lines()) {
        noBubble += line.find("no bubble") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(noBubble, 2);
}

// On a HiDPI output (two screen pixels a unit) the bubble is drawn for every screen pixel, not
// drawn at one pixel a unit and enlarged by the compositor.
TEST_F(LayerShellBubble_, OnAScaledOutputEveryScreenPixelIsDrawn) {
    const SwaySession hidpi("output HEADLESS-1 scale 2");
    const QImage before = screenshot("hidpi-before", &hidpi);
    ASSERT_EQ(before.size(), QSize(1280, 720)) << "grim shows screen pixels";

    // A checkerboard of single screen pixels survives only when drawn at the output's scale:
    // enlarged from one pixel a unit it would come out in 2×2 blocks.
    auto overlay = LayerShellOverlay::open(hidpi.waylandDisplay());
    const OverlaySurface::Frame frame{100, 80, 60, 30};
    OverlaySurface::Pixels asked;
    const OverlaySurface::Painter checkerboard = [&](const OverlaySurface::Pixels& pixels) {
        asked = pixels;
        for (int y = 0; y < pixels.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels.data + y * pixels.stride);
            for (int x = 0; x < pixels.width; ++x) {
                row[x] = (x + y) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
    };
    ASSERT_TRUE(processEventsUntil([&] { return overlay->show(frame, checkerboard); }, 10000));
    EXPECT_EQ(asked.scale, 2);
    EXPECT_EQ(asked.width, 120);
    EXPECT_EQ(asked.height, 60);
    const QRect onScreen(200, 160, 120, 60);
    const auto alternating = [&](const QImage& shot) {
        int differ = 0;
        for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
            for (int x = onScreen.left(); x < onScreen.right(); ++x) {
                differ += shot.pixel(x, y) != shot.pixel(x + 1, y) ? 1 : 0;
            }
        }
        return differ;
    };
    const int pairs = (onScreen.width() - 1) * onScreen.height();
    const QImage shown = screenshotWhen(
        "hidpi-checkerboard", [&](const QImage& shot) { return alternating(shot) > pairs / 2; },
        &hidpi);
    EXPECT_GT(alternating(shown), pairs * 95 / 100);
    EXPECT_TRUE(onScreen.contains(changed(before, shown).bounds));
    overlay->hide();

    // The bubble itself: its balloon fills its frame in screen pixels.
    prefs.setString(PrefKey::bubbleStyle, "comic");
    OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(hidpi.waylandDisplay()), [] {
        return std::optional<OverlayPreviewBubble::FocusedArea>{{QRect(0, 0, 640, 360), {}}};
    });
    ASSERT_TRUE(showUntilUp(bubble, "Hello from a HiDPI screen"));
    const QRect units = bubble.frame();
    const QRect pixels(units.x() * 2, units.y() * 2, units.width() * 2, units.height() * 2);
    const QImage balloon = screenshotWhen(
        "hidpi-bubble",
        [&](const QImage& shot) {
            return whitePixels(shot, pixels) > pixels.width() * pixels.height() / 4;
        },
        &hidpi);
    EXPECT_GT(whitePixels(balloon, pixels), pixels.width() * pixels.height() / 4);
    EXPECT_TRUE(pixels.contains(changed(before, balloon).bounds));
}

// With two outputs side by side, the bubble comes up on the one with the focused window, over
// that window.
TEST_F(LayerShellBubble_, ComesUpOnTheOutputOfTheFocusedWindow) {
    const SwaySession two;
    ASSERT_EQ(two.swaymsg({"create_output"}), 0);
    ASSERT_EQ(two.swaymsg({"output", "HEADLESS-2", "resolution", "1280x720"}), 0);
    ASSERT_EQ(two.swaymsg({"focus", "output", "HEADLESS-2"}), 0);
    FootWindow window(two);
    ASSERT_TRUE(window.waitFocused());
    std::optional<QRect> foot;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto area = swayFocusedArea(two.ipcSocket());
        std::optional<QRect> now;
        if (area && area->window) {
            now =
                QRect(area->window->x, area->window->y, area->window->width, area->window->height);
        }
        const bool settled = now && now == foot;
        foot = now;
        return settled;
    }));
    // foot is on the second output; grim's picture starts at the top left corner of the
    // outputs' layout.
    two.swaymsg({"-t", "get_outputs", "-r"}, (dir.path() / "outputs.json").string());
    std::ifstream outputsFile(dir.path() / "outputs.json");
    const auto outputs = nlohmann::json::parse(outputsFile, nullptr, false);
    ASSERT_TRUE(outputs.is_array());
    QPoint origin(outputs[0]["rect"]["x"].get<int>(), outputs[0]["rect"]["y"].get<int>());
    for (const auto& o : outputs) {
        const QRect rect(o["rect"]["x"].get<int>(), o["rect"]["y"].get<int>(),
                         o["rect"]["width"].get<int>(), o["rect"]["height"].get<int>());
        origin.setX(std::min(origin.x(), rect.x()));
        origin.setY(std::min(origin.y(), rect.y()));
        EXPECT_EQ(rect.contains(*foot), o["name"] == "HEADLESS-2") << o["name"];
    }
    const QImage before = screenshot("two-before", &two);
    ASSERT_EQ(before.size(), QSize(2560, 720));

    prefs.setString(PrefKey::bubbleStyle, "comic");
    OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(two.waylandDisplay()), focusOn(two));
    ASSERT_TRUE(showUntilUp(bubble, "Hello on the second screen"));
    EXPECT_TRUE(foot->contains(bubble.frame()));
    const QRect frame = bubble.frame().translated(-origin);
    const QImage shown = screenshotWhen(
        "two-shown",
        [&](const QImage& shot) {
            return whitePixels(shot, frame) > frame.width() * frame.height() / 4;
        },
        &two);
    EXPECT_GT(whitePixels(shown, frame), frame.width() * frame.height() / 4);
    const QRect where = changed(before, shown).bounds;
    EXPECT_TRUE(frame.contains(where))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << "; changed " << where.x() << "," << where.y() << " " << where.width()
        << "x" << where.height();
}

// A click on the bubble goes through it to the window below: the bubble takes no click.
TEST_F(LayerShellBubble_, AClickOnTheBubbleReachesTheWindowBelow) {
    const SwaySession own;
    FootWindow window(own, "foot", true);
    ASSERT_TRUE(window.waitFocused());
    const auto pointer = VirtualPointer::open(own.waylandDisplay());
    ASSERT_TRUE(pointer) << "no virtual pointer on sway";
    const auto clicks = [&] {
        int count = 0;
        const std::string text = window.text();
        for (auto at = text.find("\x1b[M"); at != std::string::npos;
             at = text.find("\x1b[M", at + 1)) {
            ++count;
        }
        return count;
    };

    prefs.setString(PrefKey::bubbleStyle, "comic");
    OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(own.waylandDisplay()), focusOn(own));
    ASSERT_TRUE(showUntilUp(bubble, "Click through me"));
    const QRect frame = bubble.frame();
    // Once the bubble is on the screen, a click in its middle.
    ASSERT_TRUE(processEventsUntil([&] {
        const QImage shot = screenshot("click", &own);
        return !shot.isNull() && whitePixels(shot, frame) > frame.width() * frame.height() / 4;
    }));
    ASSERT_TRUE(pointer->clickAt(frame.center().x(), frame.center().y(), 1280, 720));
    // foot reports the press and the release.
    EXPECT_TRUE(processEventsUntil([&] { return clicks() >= 2; }, 5000))
        << "foot got no click through the bubble";
    EXPECT_TRUE(bubble.isVisible());
}

// A compositor too busy to answer in time costs one bubble, not every bubble after it: stopped for
// a while, sway gives no bubble and one log line; running again, it shows the next one.
TEST_F(LayerShellBubble_, ASlowCompositorCostsOneBubbleNotTheRest) {
    LogCapture logs;
    const SwaySession own;
    OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(own.waylandDisplay()), [] {
        return std::optional<OverlayPreviewBubble::FocusedArea>{{QRect(0, 0, 1280, 720), {}}};
    });
    ASSERT_TRUE(showUntilUp(bubble, "before"));
    bubble.hide();

    ASSERT_EQ(::kill(own.pid(), SIGSTOP), 0);
    bubble.show("while sway is stopped");
    const bool shownWhileStopped = bubble.isVisible();
    bubble.hide();
    ASSERT_EQ(::kill(own.pid(), SIGCONT), 0);
    EXPECT_FALSE(shownWhileStopped);

    EXPECT_TRUE(showUntilUp(bubble, "after"));
    int slow = 0;
    int gone = 0;
    for (const auto& line : logs.lines()) {
        slow += line.find("did not answer in time") != std::string::npos ? 1 : 0;
        gone += line.find("no bubble;") != std::string::npos ||
                        line.find("; no bubble") != std::string::npos
                    ? 1
                    : 0;
    }
    EXPECT_EQ(slow, 1);
    EXPECT_EQ(gone, 0);
}

}  // namespace
