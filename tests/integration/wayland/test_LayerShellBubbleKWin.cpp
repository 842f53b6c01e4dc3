// The preview bubble as a layer surface on a real headless KWin, over a native Wayland window:
// its pixels are on the screen (KWin's own screenshot) just above the bottom centre of the
// output; the focus (as KWin reports it) and the keys stay with the window; hide() takes it off
// the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QRect>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/wayland/KWinWorkspace.h"
#include "Dictation/platform/linux/wayland/LayerShellOverlay.h"
#include "Dictation/preview/OverlayPreviewBubble.h"
#include "tests/integration/wayland/ScreenChange.h"
#include "tests/support/KWinScreenshot.h"
#include "tests/support/KWinSession.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaylandTextWindow.h"
#include "tests/support/kwin_fake_input/KWinFakeKeyboard.h"

namespace {

// evdev codes of a US keyboard.
constexpr std::uint32_t keyH = 35;
constexpr std::uint32_t keyI = 23;

const QRect screen(0, 0, 1280, 720);

TEST(LayerShellBubbleOnKWin, ShowsAboveTheOutputWithoutTakingTheFocusOrTheKeys) {
    qtTestApp();
    KWinSession kwin(false, {{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"},
                             {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}});
    WaylandTextWindow window(WAYLAND_TEXT_WINDOW, kwin.env(), "org.example.Target");
    ASSERT_TRUE(window.waitFocused());
    KWinWorkspace workspace(nullptr, kwin.busAddress());
    const FocusTarget target{window.pid(), std::string("org.example.Target")};
    ASSERT_TRUE(processEventsUntil([&] { return workspace.frontmostApplication() == target; }));
    const auto keyboard = KWinFakeKeyboard::open(kwin.waylandDisplay());
    ASSERT_TRUE(keyboard);
    // The screen once the window has settled: two screenshots alike.
    QImage before;
    ASSERT_TRUE(processEventsUntil([&] {
        const QImage now = kwinScreenshot(kwin.busAddress(), screen);
        const bool settled = !now.isNull() && !before.isNull() && changed(before, now).pixels == 0;
        before = now;
        return settled;
    }));

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    prefs.setString(PrefKey::bubbleStyle, "comic");
    // KWin tells applications nothing about where the focused window is: the output alone.
    OverlayPreviewBubble bubble(prefs, LayerShellOverlay::open(kwin.waylandDisplay()), [] {
        return std::optional<OverlayPreviewBubble::FocusedArea>{{screen, std::nullopt}};
    });
    bubble.show("Hello from the bubble on KWin");
    ASSERT_TRUE(bubble.isVisible());
    const QRect frame = bubble.frame();
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1.0);
    EXPECT_TRUE(screen.contains(frame));

    // On the screen: what changed lies in the frame, the white balloon filling much of it.
    QImage shown;
    processEventsUntil([&] {
        shown = kwinScreenshot(kwin.busAddress(), screen);
        return !shown.isNull() &&
               changed(before, shown).pixels > frame.width() * frame.height() / 3;
    });
    const Change change = changed(before, shown);
    EXPECT_GT(change.pixels, frame.width() * frame.height() / 3);
    EXPECT_TRUE(frame.contains(change.bounds)) << change.bounds.x() << "," << change.bounds.y();
    EXPECT_GT(whitePixels(shown, frame), frame.width() * frame.height() / 4);
    // The picture, in $TALVEX_SCREENSHOTS/bubble-on-kwin.png when that is set.
    if (const char* folder = std::getenv("TALVEX_SCREENSHOTS"); folder != nullptr && *folder) {
        QRect around(0, 0, 560, 220);
        around.moveCenter(frame.center());
        EXPECT_TRUE(shown.copy(around.intersected(screen))
                        .save(QString::fromStdString(
                            (std::filesystem::path(folder) / "bubble-on-kwin.png").string())));
    }

    // The focus and the keys stay with the window.
    EXPECT_EQ(workspace.frontmostApplication(), target);
    EXPECT_TRUE(keyboard->tap({keyH, keyI}));
    EXPECT_TRUE(window.waitForText("hi")) << window.text();

    // Once hidden, the bubble's place is as it was (the typed text lies in the window).
    bubble.hide();
    EXPECT_FALSE(bubble.isVisible());
    const auto clearAgain = [&] {
        const QImage hidden = kwinScreenshot(kwin.busAddress(), screen);
        return !hidden.isNull() && changed(before.copy(frame), hidden.copy(frame)).pixels == 0;
    };
    processEventsUntil(clearAgain);
    EXPECT_TRUE(clearAgain());
}

}  // namespace
