// A headless Mutter session as the GNOME tests use it: its Wayland display, its XWayland display
// and its private bus all answer, keys pressed through Mutter's remote desktop API land in a
// native Wayland window, and nothing it started is left once it goes.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FootWindow.h"
#include "tests/support/MutterSession.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/mutter/MutterKeys.h"

namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Mutter tells no one which window has the keyboard: a probe key ("#", every half second)
// shows it, since keys sent before the window has the keyboard are dropped, not queued. True
// once one probe arrived; the window's text then holds that one "#".
bool waitForKeyboard(MutterKeys& keys, const FootWindow& window) {
    for (int probe = 0; probe < 20; ++probe) {
        keys.type("#");
        if (window.waitForText("#", 500)) {
            return true;
        }
    }
    return false;
}

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

TEST(MutterSession, OffersItsWaylandXWaylandAndBusAndLeavesNothingBehind) {
    TempDir dir;
    pid_t mutter = 0;
    std::string xSocket;
    {
        MutterSession session;
        mutter = session.pid();
        EXPECT_TRUE(std::filesystem::exists(session.waylandDisplay()));
        EXPECT_EQ((std::filesystem::status(session.runtimeDir()).permissions() &
                   std::filesystem::perms::all),
                  std::filesystem::perms::owner_all);

        // XWayland answers on the display Mutter gave its session, with its authority file.
        ASSERT_EQ(session.x11Display().rfind(':', 0), 0u) << session.x11Display();
        xSocket = "/tmp/.X11-unix/X" + session.x11Display().substr(1);
        const auto root = dir.path() / "root.txt";
        EXPECT_EQ(Process::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, session.env(),
                               root.string(), 10000),
                  0);
        EXPECT_NE(readText(root).find("window id"), std::string::npos) << readText(root);
        auto noAuthority = session.env();
        noAuthority["XAUTHORITY"] = (dir.path() / "none").string();
        EXPECT_NE(
            Process::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, noAuthority, "", 10000), 0)
            << "XWayland took a client without its authority";

        // Its own bus, not the machine's, carries Mutter's services.
        const auto names = dir.path() / "names.txt";
        Process::run({"gdbus", "call", "--address", session.busAddress(), "--dest",
                      "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.ListNames"},
                     {}, names.string(), 10000);
        for (const char* name : {"org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast",
                                 "org.gnome.Mutter.DisplayConfig"}) {
            EXPECT_NE(readText(names).find(name), std::string::npos) << name;
        }
    }
    EXPECT_FALSE(alive(mutter));
    EXPECT_FALSE(std::filesystem::exists(xSocket)) << "XWayland is still there";
}

TEST(MutterKeys, TypedTextLandsInTheFocusedNativeWindow) {
    MutterSession session;
    MutterKeys keys(session.busAddress());
    FootWindow window(session.env());
    ASSERT_TRUE(window.waitReady()) << session.mutterLog();
    ASSERT_TRUE(waitForKeyboard(keys, window)) << window.text();
    EXPECT_NE(keys.sessionPath().find("/org/gnome/Mutter/RemoteDesktop/Session/"),
              std::string::npos);

    // Capitals and symbols need Shift: Mutter adds the level modifier for a keysym.
    keys.type("Hello, Mutter! 42");
    EXPECT_TRUE(window.waitForText("#Hello, Mutter! 42")) << window.text();

    // A key by its evdev code: KEY_A (30) with KEY_LEFTSHIFT (42) held.
    keys.keycode(42, true);
    keys.keycode(30, true);
    keys.keycode(30, false);
    keys.keycode(42, false);
    keys.keycode(30, true);
    keys.keycode(30, false);
    EXPECT_TRUE(window.waitForText("#Hello, Mutter! 42Aa")) << window.text();
}

}  // namespace
