// A dictation with the real application in a sway session: the hotkey through sway's bindings,
// the paste keys through a virtual keyboard, the clipboard through wlr data control and the
// focused application from sway's window tree. The phrase lands in foot, a native Wayland
// window, and the clipboard comes back byte for byte. The session's X server stands in for
// XWayland (the tray and the bubble are X11 windows there, which never take sway's focus).
#include <string>

#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"
#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"
#include "tests/e2e/E2ETest.h"
#include "tests/support/FootWindow.h"
#include "tests/support/SwaySession.h"

namespace {

const std::string phrase = "Hello from the test model.";

class SwayDictation : public E2ETest {
  protected:
    // What another Wayland application reads from the clipboard as `type` (wl-paste).
    std::optional<std::string> clipboard(const std::string& type) const {
        auto env = sway.env();
        env["XDG_RUNTIME_DIR"] = (session->dir() / "run").string();
        const auto out = session->dir() / "wl-pasted";
        if (Process::run({"wl-paste", "--no-newline", "--type", type}, env, out.string()) != 0) {
            return std::nullopt;
        }
        return TalvexSession::read(out);
    }

    SwaySession sway;
    // The user's keyboard, there before any window (clients make their keyboard only when the
    // seat has one).
    std::unique_ptr<VirtualKeyboard> keyboard = VirtualKeyboard::open(sway.waylandDisplay());
};

TEST_F(SwayDictation, ThePhraseLandsInTheNativeWindowAndTheClipboardComesBackByteForByte) {
    ASSERT_TRUE(keyboard);
    TalvexSession::Options options;
    options.extraEnv = sway.env();
    auto& s = start(options);
    ASSERT_TRUE(
        s.waitForLog("platform: hotkeys=sway keys=virtual-keyboard "
                     "clipboard=wlr-data-control focus=sway bubble=layer-shell"));
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    FootWindow window(sway);
    ASSERT_TRUE(window.waitFocused());

    // Another Wayland application's copy: text, HTML and a PNG.
    const auto peer = WaylandPasteboard::open(sway.waylandDisplay());
    ASSERT_TRUE(peer);
    const std::string text = "known clipboard text \xE2\x9C\x93";
    const std::string html = "<meta charset=\"utf-8\"><b>known</b> <i>html</i>";
    const std::string png = s.knownPng();
    ASSERT_GT(png.size(), 100U);
    PasteboardItem item;
    item.setString(text, PasteboardTypeString);
    item.setData(html, "text/html");
    item.setData(png, "image/png");
    ASSERT_TRUE(peer->writeObjects({item}));
    ASSERT_EQ(clipboard("text/plain;charset=utf-8"), text);

    constexpr std::uint32_t rightAlt = TalvexSession::rightAlt;
    s.dictate([&] { keyboard->key(rightAlt, true); }, [&] { keyboard->key(rightAlt, false); });

    EXPECT_TRUE(window.waitForText(phrase, 30000)) << window.text();
    EXPECT_TRUE(s.waitForLog("paste rdp=false"));
    // The restore follows the paste; then every type is back as it was.
    EXPECT_TRUE(TalvexSession::waitUntil([&] { return clipboard("text/html") == html; }, 10000));
    EXPECT_EQ(clipboard("text/plain;charset=utf-8"), text);
    EXPECT_EQ(clipboard("UTF8_STRING"), text);
    EXPECT_EQ(clipboard("text/html"), html);
    EXPECT_EQ(clipboard("image/png"), png);
    EXPECT_EQ(s.status(), "Ready");
    // The focused application was foot (a terminal: Ctrl+Shift+V).
    EXPECT_NE(s.log().find("hotkey tap active"), std::string::npos);
}

}  // namespace
