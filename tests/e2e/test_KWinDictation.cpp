// Dictations with the real application in a KDE Plasma session: a headless KWin, talvex, the
// Secret Service and the desktop portal stand-in on one session bus. The hotkey is the portal's
// global shortcut (or the trigger command), the paste keys go through the portal's remote
// desktop keyboard, which the stand-in types into KWin as KDE's portal does, the clipboard
// through wlr data control and the focused application comes from talvex's KWin script. The
// phrase lands in a native Wayland window and another application's clipboard comes back byte
// for byte. talvex's own windows stay on the session's X server.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"
#include "tests/e2e/E2ETest.h"
#include "tests/support/KWinSession.h"
#include "tests/support/PortalStandIn.h"
#include "tests/support/WaylandTextWindow.h"

namespace {

const std::string phrase = "Hello from the test model.";
const std::string appId = "org.example.Notes";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class KWinDictation : public E2ETest {
  protected:
    void TearDown() override {
        // talvex goes before the desktop it runs on.
        if (session) {
            session->quit();
        }
        peer.reset();
        window.reset();
        portal.reset();
        kwin.reset();
        E2ETest::TearDown();
    }

    // KWin and the portal stand-in on talvex's session bus, a native text window with the focus,
    // then talvex, ready to dictate.
    void startOnKWin(PortalStandIn::Options portalOptions = {}) {
        TalvexSession::Options options;
        options.launch = false;
        auto& s = start(options);
        const std::string bus = s.env().at("DBUS_SESSION_BUS_ADDRESS");
        // The portal stand-in types into KWin through fake input, which KWin offers to any
        // client only without its permission checks.
        kwin = std::make_unique<KWinSession>(
            false, std::map<std::string, std::string>{{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}},
            bus);
        for (const auto& [name, value] : kwin->env()) {
            s.setEnv(name, value);
        }
        portalOptions.keysToKWin = kwin->waylandDisplay();
        portal = std::make_unique<PortalStandIn>(PORTAL_STANDIN, bus, portalOptions);
        window = std::make_unique<WaylandTextWindow>(WAYLAND_TEXT_WINDOW, kwin->env(), appId);
        ASSERT_TRUE(window->waitFocused(30000)) << "the text window never had the focus";
        s.launch();
        ASSERT_TRUE(
            s.waitForLog("platform: hotkeys=portal keys=portal clipboard=wlr-data-control "
                         "focus=kwin bubble=layer-shell"));
        ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
        ASSERT_TRUE(s.waitForStatus("Ready")) << s.status();
    }

    // Another Wayland application copies text, HTML and a PNG.
    void copyInAnotherApplication() {
        peer = WaylandPasteboard::open(kwin->waylandDisplay());
        ASSERT_TRUE(peer);
        png = session->knownPng();
        ASSERT_GT(png.size(), 100U);
        PasteboardItem item;
        item.setString(text, PasteboardTypeString);
        item.setData(html, "text/html");
        item.setData(png, "image/png");
        ASSERT_TRUE(peer->writeObjects({item}));
        ASSERT_TRUE(TalvexSession::waitUntil(
            [&] { return clipboard("text/plain;charset=utf-8") == text; }, 10000));
    }

    // What another Wayland application reads from the clipboard as `type` (wl-paste).
    std::optional<std::string> clipboard(const std::string& type) const {
        auto env = kwin->env();
        env["XDG_RUNTIME_DIR"] = (session->dir() / "run").string();
        const auto out = session->dir() / "wl-pasted";
        if (Process::run({"wl-paste", "--no-newline", "--type", type}, env, out.string(), 10000) !=
            0) {
            return std::nullopt;
        }
        return TalvexSession::read(out);
    }

    // After a paste: every type the other application copied is back, byte for byte.
    void expectClipboardRestored() const {
        // The restore follows the paste.
        EXPECT_TRUE(TalvexSession::waitUntil([&] { return clipboard("text/html") == html; }, 10000))
            << clipboard("text/html").value_or("(nothing)");
        EXPECT_EQ(clipboard("text/plain;charset=utf-8"), text);
        EXPECT_EQ(clipboard("UTF8_STRING"), text);
        EXPECT_EQ(clipboard("text/html"), html);
        EXPECT_EQ(clipboard("image/png"), png);
    }

    // The paste went to the text window, which KWin named as the focused application, locally
    // and with the portal keyboard's Ctrl+V.
    void expectLocalPasteToTheWindow() const {
        ASSERT_TRUE(session->waitForLog("paste rdp=false keys=ctrl+v"));
        const std::string log = session->log();
        const auto at = log.find("paste rdp=false keys=ctrl+v");
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_TRUE(contains(line, " app=" + appId + " ")) << line;
        EXPECT_FALSE(contains(log, "paste rdp=true"));
        EXPECT_FALSE(contains(log, "focused window unknown"));
    }

    const std::string text = "known clipboard text \xE2\x9C\x93";
    const std::string html = "<meta charset=\"utf-8\"><b>known</b> <i>html</i>";
    std::string png;
    std::unique_ptr<KWinSession> kwin;
    std::unique_ptr<PortalStandIn> portal;
    std::unique_ptr<WaylandTextWindow> window;
    std::unique_ptr<WaylandPasteboard> peer;
};

TEST_F(KWinDictation, TheDesktopsShortcutDictatesIntoTheNativeWindowAndTheClipboardComesBack) {
    ASSERT_NO_FATAL_FAILURE(startOnKWin());
    auto& s = *session;
    ASSERT_TRUE(s.waitForLog("paste keys: the desktop granted its remote desktop keyboard"));
    ASSERT_NO_FATAL_FAILURE(copyInAnotherApplication());

    s.dictate([&] { EXPECT_TRUE(portal->press("hold-to-talk")); },
              [&] { EXPECT_TRUE(portal->release("hold-to-talk")); });

    EXPECT_TRUE(window->waitForText(phrase, 30000)) << window->text();
    // Ctrl+V by the kernel's codes (Left Control 29, V 47), typed into KWin.
    const std::vector<PortalStandIn::Key> ctrlV{{29, 1}, {47, 1}, {47, 0}, {29, 0}};
    EXPECT_TRUE(TalvexSession::waitUntil([&] { return portal->keys() == ctrlV; }, 10000));
    expectLocalPasteToTheWindow();
    expectClipboardRestored();
    EXPECT_EQ(s.status(), "Ready");
    // KWin, busy starting with its window, still gave talvex its bubble.
    EXPECT_FALSE(contains(s.log(), "bubble: the Wayland compositor did not answer"));
}

// A desktop shortcut that runs `talvex --toggle` on each press: the first call starts the
// recording, the second ends it.
TEST_F(KWinDictation, TheToggleCommandTwiceDictatesIntoTheNativeWindow) {
    ASSERT_NO_FATAL_FAILURE(startOnKWin());
    auto& s = *session;
    ASSERT_TRUE(s.waitForLog("paste keys: the desktop granted its remote desktop keyboard"));
    ASSERT_NO_FATAL_FAILURE(copyInAnotherApplication());

    const auto toggle = [&] {
        EXPECT_EQ(Process::run({TalvexSession::program(), "--toggle"}, s.env(), "", 30000), 0);
    };
    s.dictate(toggle, toggle);

    EXPECT_TRUE(window->waitForText(phrase, 30000)) << window->text();
    EXPECT_TRUE(contains(s.log(), "trigger: toggle"));
    expectLocalPasteToTheWindow();
    expectClipboardRestored();
    EXPECT_EQ(s.status(), "Ready");
}

// The user declines the portal's keyboard: nothing is typed, the phrase is left on the clipboard
// for the user's own Ctrl+V, and talvex says so.
TEST_F(KWinDictation, ADeclinedKeyboardLeavesThePhraseOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(startOnKWin({.decline = true}));
    auto& s = *session;
    ASSERT_TRUE(s.waitForLog("paste keys: the remote desktop keyboard was declined"));
    ASSERT_NO_FATAL_FAILURE(copyInAnotherApplication());

    s.dictate([&] { EXPECT_TRUE(portal->press("hold-to-talk")); },
              [&] { EXPECT_TRUE(portal->release("hold-to-talk")); });

    EXPECT_TRUE(
        TalvexSession::waitUntil([&] { return s.status() == "Copied: press Ctrl+V"; }, 30000))
        << s.status();
    EXPECT_EQ(clipboard("text/plain;charset=utf-8"), phrase);
    EXPECT_EQ(portal->keys(), std::vector<PortalStandIn::Key>{});
    EXPECT_EQ(window->text(), "");
}

}  // namespace
