// The real application with the desktop portal's backends (chosen by TALVEX_HOTKEYS_BACKEND and
// TALVEX_KEYS_BACKEND, as a KDE Plasma or GNOME session would choose them) against the portal
// stand-in on the session's bus: the desktop's shortcut holds to talk and its keyboard types the
// paste keys; a declined keyboard leaves the phrase on the clipboard with "Copied: press Ctrl+V".
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/E2ETest.h"
#include "tests/support/PortalStandIn.h"
#include "tests/support/TestWindow.h"

namespace {

const std::string phrase = "Hello from the test model.";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Portal : public E2ETest {
  protected:
    TalvexSession& startOnPortal() {
        TalvexSession::Options options;
        options.launch = false;
        options.extraEnv = {{"TALVEX_HOTKEYS_BACKEND", "portal"},
                            {"TALVEX_KEYS_BACKEND", "portal"}};
        return start(options);
    }

    // Holds the hold-to-talk shortcut through the portal while the phrase is spoken.
    static void dictate(TalvexSession& s, PortalStandIn& portal) {
        s.dictate([&] { EXPECT_TRUE(portal.press("hold-to-talk")); },
                  [&] { EXPECT_TRUE(portal.release("hold-to-talk")); });
    }
};

TEST_F(Portal, TheDesktopsShortcutDictatesAndItsKeyboardTypesThePasteKeys) {
    auto& s = startOnPortal();
    PortalStandIn portal(PORTAL_STANDIN, s.env().at("DBUS_SESSION_BUS_ADDRESS"), {});
    s.launch();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    // The hold-to-talk key is the desktop's shortcut; Right Alt, a bare modifier, is left to its
    // dialog (the Write key is off without a cloud engine).
    ASSERT_TRUE(TalvexSession::waitUntil(
        [&] {
            return portal.shortcuts() ==
                   std::vector<PortalStandIn::Shortcut>{{"hold-to-talk", "Hold to talk", ""}};
        },
        10000));
    ASSERT_TRUE(s.waitForLog("paste keys: the desktop granted its remote desktop keyboard"));
    // The stand-in's keyboard types into no window: the focused window only keeps the focus.
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    s.setClipboard({{"UTF8_STRING", "known clipboard text"}});

    dictate(s, portal);

    // Ctrl+V by the kernel's codes: Left Control 29, V 47.
    const std::vector<PortalStandIn::Key> ctrlV{{29, 1}, {47, 1}, {47, 0}, {29, 0}};
    EXPECT_TRUE(TalvexSession::waitUntil([&] { return portal.keys() == ctrlV; }, 20000));
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.clipboard("UTF8_STRING") == "known clipboard text"; }, 10000));
    const std::string log = s.log();
    for (const std::string line :
         {"platform: hotkeys=portal keys=portal", "hotkey: the desktop bound hold-to-talk",
          "transcribe audio=", "paste rdp=false keys="}) {
        EXPECT_TRUE(contains(log, line)) << line;
    }
    // The grant is kept for the next start, readable by this user alone.
    struct stat info {};
    ASSERT_EQ(::stat((s.root() + "/state/talvex/remote-desktop-grant").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(s.status(), "Ready");

    // At the quit both sessions are closed (the shortcuts' and the keyboard's).
    EXPECT_EQ(s.quit(), 0);
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] {
            const auto counts = portal.counts();
            return counts.created == 2 && counts.closed == 2;
        },
        5000));
}

TEST_F(Portal, ADeclinedKeyboardLeavesThePhraseOnTheClipboard) {
    auto& s = startOnPortal();
    PortalStandIn portal(PORTAL_STANDIN, s.env().at("DBUS_SESSION_BUS_ADDRESS"), {.decline = true});
    s.launch();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    ASSERT_TRUE(s.waitForLog("paste keys: the remote desktop keyboard was declined"));
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());

    dictate(s, portal);

    EXPECT_TRUE(
        TalvexSession::waitUntil([&] { return s.status() == "Copied: press Ctrl+V"; }, 20000))
        << s.status();
    EXPECT_EQ(s.clipboard("UTF8_STRING"), phrase);
    EXPECT_EQ(portal.keys(), std::vector<PortalStandIn::Key>{});
}

}  // namespace
