// A dictation with the real application in a sway session: the hotkey through sway's bindings,
// the paste keys through a virtual keyboard, the clipboard through wlr data control and the
// focused application from sway's window tree. The phrase lands in foot, a native Wayland
// window, and the clipboard comes back byte for byte. The bubble is a layer surface on sway:
// it shows over foot while the key is held and the focus never leaves foot. The session's X
// server stands in for XWayland (the tray is an X11 window there, which never takes sway's
// focus).
#include <functional>
#include <optional>
#include <string>

#include <QImage>
#include <QRect>

#include <nlohmann/json.hpp>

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

    // The output as grim sees it through the compositor.
    QImage screenshot(const std::string& name) const {
        const auto file = session->dir() / (name + ".png");
        if (Process::run({"grim", file.string()}, sway.env(), "", 10000) != 0) {
            return {};
        }
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    }

    // Waits until sway's tree has a native (xdg-shell) window of talvex titled `title`, and says
    // whether it has the focus.
    std::optional<bool> waitForNativeWindow(const std::string& title) const {
        const auto file = session->dir() / "tree.json";
        std::optional<bool> focused;
        const std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& node) {
            if (node.value("app_id", nlohmann::json()) == "app.talvex.Talvex" &&
                node.value("shell", "") == "xdg_shell" && node.value("name", "") == title) {
                focused = node.value("focused", false);
            }
            for (const char* children : {"nodes", "floating_nodes"}) {
                for (const auto& child : node.value(children, nlohmann::json::array())) {
                    find(child);
                }
            }
        };
        TalvexSession::waitUntil(
            [&] {
                focused.reset();
                if (sway.swaymsg({"-t", "get_tree", "-r"}, file.string()) == 0) {
                    find(nlohmann::json::parse(TalvexSession::read(file), nullptr, false));
                }
                return focused.value_or(false);
            },
            15000);
        return focused;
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

    // While the key is held the bubble is up over foot, near the bottom of its window, and
    // foot keeps the focus.
    const QImage before = screenshot("before");
    ASSERT_FALSE(before.isNull());
    QImage during;
    bool focusedDuring = false;
    constexpr std::uint32_t rightAlt = TalvexSession::rightAlt;
    s.dictate([&] { keyboard->key(rightAlt, true); }, [&] { keyboard->key(rightAlt, false); },
              "hello from the test model",
              [&] {
                  during = screenshot("during");
                  focusedDuring = window.waitFocused(2000);
              });
    EXPECT_TRUE(focusedDuring);
    ASSERT_EQ(during.size(), before.size());
    QRect changed;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != during.pixel(x, y)) {
                changed = changed.united(QRect(x, y, 1, 1));
            }
        }
    }
    EXPECT_FALSE(changed.isEmpty()) << "no bubble on the screen";
    EXPECT_NEAR(changed.center().x(), before.width() / 2, 8);
    EXPECT_GT(changed.top(), before.height() / 2);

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

// Left to choose its own Qt platform, talvex puts its windows on sway itself, not on XWayland:
// the first launch's window is a native window with the focus, and takes the keys typed into it.
TEST_F(SwayDictation, TheFirstLaunchWindowsAreNativeWaylandWindowsThatTakeTheKeys) {
    ASSERT_TRUE(keyboard);
    TalvexSession::Options options;
    options.preferences = nullptr;
    options.extraEnv = sway.env();
    options.extraEnv["QT_QPA_PLATFORM"] = "";
    auto& s = start(options);
    ASSERT_TRUE(s.waitForLog("platform: hotkeys=sway"));
    EXPECT_EQ(waitForNativeWindow("Turn on cleanup"), std::optional<bool>(true))
        << "no focused native window \"Turn on cleanup\"";

    // Escape is "Not now": the next window comes, natively too.
    constexpr std::uint32_t escape = 9;
    ASSERT_TRUE(keyboard->key(escape, true));
    ASSERT_TRUE(keyboard->key(escape, false));
    EXPECT_EQ(waitForNativeWindow("Choose your keys"), std::optional<bool>(true))
        << "no focused native window \"Choose your keys\"";
}

// sway with XWayland: the focused window is an X11 application (xterm, which pastes the primary
// selection with Shift+Insert). The keys go through the virtual keyboard, the text through the
// primary selection of wlr data control, which sway hands to XWayland's PRIMARY.
class SwayXWaylandDictation : public E2ETest {
  protected:
    SwaySession sway{"xwayland enable"};
    std::unique_ptr<VirtualKeyboard> keyboard = VirtualKeyboard::open(sway.waylandDisplay());
};

TEST_F(SwayXWaylandDictation, ThePhraseLandsInAnXWaylandTerminal) {
    ASSERT_TRUE(keyboard);
    TalvexSession::Options options;
    options.extraEnv = sway.env();
    auto& s = start(options);
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";

    // xterm started by sway, as sway's user: XWayland lets only that user in. It writes what it
    // gets into sway's runtime folder.
    const auto shared = std::filesystem::path(sway.waylandDisplay()).parent_path();
    const auto typed = shared / "xterm-typed";
    const auto ready = shared / "xterm-ready";
    ASSERT_EQ(sway.swaymsg({"exec", "xterm -e sh -c 'stty raw -echo && : > " + ready.string() +
                                        " && exec cat >> " + typed.string() + "'"}),
              0);
    ASSERT_TRUE(TalvexSession::waitUntil(
        [&] {
            const auto tree = session->dir() / "tree.json";
            sway.swaymsg({"-t", "get_tree", "-r"}, tree.string());
            return TalvexSession::read(tree).find("\"class\": \"XTerm\"") != std::string::npos &&
                   std::filesystem::exists(ready);
        },
        15000))
        << "no xterm on XWayland";

    constexpr std::uint32_t rightAlt = TalvexSession::rightAlt;
    s.dictate([&] { keyboard->key(rightAlt, true); }, [&] { keyboard->key(rightAlt, false); });
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return TalvexSession::read(typed).find(phrase) != std::string::npos; }, 30000))
        << "xterm got: " << TalvexSession::read(typed);
    EXPECT_NE(s.log().find("keys=shift+insert"), std::string::npos);
}

}  // namespace
