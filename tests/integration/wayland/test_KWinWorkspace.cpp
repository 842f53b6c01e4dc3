#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Dictation/platform/linux/wayland/KWinWorkspace.h"
#include "tests/support/KWinSession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/WaylandTextWindow.h"

namespace {

bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Calls `method` of the workspace's object from a connection of another peer on `address`;
// the D-Bus error name, empty when the call was taken.
std::string callAsAnotherPeer(const std::string& address, const char* method,
                              GVariant* parameters) {
    GError* error = nullptr;
    GDBusConnection* peer = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (peer == nullptr) {
        g_clear_error(&error);
        g_variant_unref(g_variant_ref_sink(parameters));
        return "no connection";
    }
    // The workspace's connection: the other one of this process on the bus.
    GVariant* names = g_dbus_connection_call_sync(
        peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    std::string target;
    GVariantIter* iter = nullptr;
    g_variant_get(names, "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(iter, "&s", &name)) {
        if (name[0] != ':' || std::string(name) == g_dbus_connection_get_unique_name(peer)) {
            continue;
        }
        GVariant* pid = g_dbus_connection_call_sync(
            peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        guint32 value = 0;
        if (pid != nullptr) {
            g_variant_get(pid, "(u)", &value);
            g_variant_unref(pid);
        }
        if (value == static_cast<guint32>(::getpid())) {
            target = name;
        }
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    GVariant* reply = g_dbus_connection_call_sync(
        peer, target.c_str(), "/app/talvex/KWinWindows", "app.talvex.KWinWindows", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::string result;
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        gchar* remote = g_dbus_error_get_remote_error(error);
        result = remote != nullptr ? remote : "unknown";
        g_free(remote);
        g_clear_error(&error);
    }
    g_object_unref(peer);
    return result;
}

// One headless KWin with XWayland for the suite; each test has its own workspace.
class KWinWorkspaceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kwin = std::make_unique<KWinSession>(true); }
    static void TearDownTestSuite() { kwin.reset(); }

    void SetUp() override {
        workspace = std::make_unique<KWinWorkspace>(nullptr, kwin->busAddress());
        ASSERT_TRUE(eventually([&] { return workspace->reporting(); }));
    }

    std::unique_ptr<WaylandTextWindow> window(const std::string& appId) const {
        return std::make_unique<WaylandTextWindow>(WAYLAND_TEXT_WINDOW, kwin->env(), appId);
    }

    bool frontmostIs(const FocusTarget& expected) {
        return eventually([&] { return workspace->frontmostApplication() == expected; });
    }

    static inline std::unique_ptr<KWinSession> kwin;
    std::unique_ptr<KWinWorkspace> workspace;
};

TEST_F(KWinWorkspaceTest, TheActiveNativeWindowGivesPidAndAppIdAndTheReportFollowsTheFocus) {
    const auto first = window("org.example.First");
    ASSERT_TRUE(first->waitFocused());
    EXPECT_TRUE(frontmostIs({first->pid(), std::string("org.example.First")}));
    const auto second = window("org.kde.krdc");
    ASSERT_TRUE(second->waitFocused());
    EXPECT_TRUE(frontmostIs({second->pid(), std::string("org.kde.krdc")}));
    EXPECT_TRUE(workspace->hasApplication(first->pid()));
    EXPECT_TRUE(workspace->hasApplication(second->pid()));
    EXPECT_FALSE(workspace->hasApplication(999999));
}

TEST_F(KWinWorkspaceTest, AnXWaylandWindowGivesItsClassInLowerCase) {
    Process xterm({"xterm", "-class", "Talvex-Term", "-e", "sleep", "60"}, kwin->env());
    EXPECT_TRUE(frontmostIs({xterm.pid(), std::string("talvex-term")}));
}

TEST_F(KWinWorkspaceTest, ActivationBringsTheWindowOfThatProcessToTheFront) {
    const auto first = window("org.example.First");
    ASSERT_TRUE(frontmostIs({first->pid(), std::string("org.example.First")}));
    const auto second = window("org.example.Second");
    ASSERT_TRUE(frontmostIs({second->pid(), std::string("org.example.Second")}));

    EXPECT_TRUE(workspace->activate(first->pid()));
    EXPECT_TRUE(frontmostIs({first->pid(), std::string("org.example.First")}));
    EXPECT_TRUE(workspace->activate(second->pid()));
    EXPECT_TRUE(frontmostIs({second->pid(), std::string("org.example.Second")}));
    // A process without a window is not asked for.
    EXPECT_FALSE(workspace->activate(999999));
    EXPECT_FALSE(workspace->activate(0));
}

TEST_F(KWinWorkspaceTest, AClosedWindowLeavesTheReport) {
    auto only = window("org.example.Only");
    const pid_t pid = only->pid();
    ASSERT_TRUE(frontmostIs({pid, std::string("org.example.Only")}));
    only.reset();
    EXPECT_TRUE(eventually([&] { return !workspace->hasApplication(pid); }));
    EXPECT_TRUE(eventually([&] {
        const auto front = workspace->frontmostApplication();
        return !front || front->pid != pid;
    }));
}

TEST_F(KWinWorkspaceTest, TheScriptsAreUnloadedWhenTheWorkspaceGoes) {
    const auto loaded = [&] {
        const auto out =
            std::filesystem::temp_directory_path() / ("kwin-loaded-" + std::to_string(::getpid()));
        kwin->call({"/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "string:talvex-focus"},
                   out.string());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        std::filesystem::remove(out);
        return text.str().find("boolean true") != std::string::npos;
    };
    EXPECT_TRUE(loaded());
    workspace.reset();
    EXPECT_FALSE(loaded());
}

TEST_F(KWinWorkspaceTest, OnlyKWinReportsWindows) {
    const auto first = window("org.example.First");
    ASSERT_TRUE(frontmostIs({first->pid(), std::string("org.example.First")}));
    EXPECT_EQ(callAsAnotherPeer(kwin->busAddress(), "active",
                                g_variant_new("(sssi)", "xfreerdp", "xfreerdp", "", 4242)),
              "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(callAsAnotherPeer(kwin->busAddress(), "windows", g_variant_new("(s)", "4242")),
              "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(workspace->frontmostApplication(),
              (FocusTarget{first->pid(), std::string("org.example.First")}));
    EXPECT_FALSE(workspace->hasApplication(4242));
}

// KWin going away mid-run: nothing is frontmost, nothing hangs, one line in the log.
TEST(KWinWorkspaceGone, KWinStoppingLeavesNoFrontmostApplicationAndOneLogLine) {
    KWinSession kwin;
    auto workspace = std::make_unique<KWinWorkspace>(nullptr, kwin.busAddress());
    ASSERT_TRUE(eventually([&] { return workspace->reporting(); }));
    WaylandTextWindow window(WAYLAND_TEXT_WINDOW, kwin.env(), "org.example.Window");
    ASSERT_TRUE(eventually([&] { return workspace->frontmostApplication().has_value(); }));

    LogCapture log;
    kwin.stopKWin();
    EXPECT_TRUE(eventually([&] { return !workspace->frontmostApplication().has_value(); }));
    EXPECT_FALSE(workspace->hasApplication(window.pid()));
    EXPECT_FALSE(workspace->activate(window.pid()));
    // Gone, its thread has ended: every line it would write is written.
    workspace.reset();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("KWin left the session bus"), std::string::npos);
}

TEST(KWinWorkspaceGone, AfterKWinRestartsTheScriptReportsAgain) {
    KWinSession kwin;
    KWinWorkspace workspace(nullptr, kwin.busAddress());
    ASSERT_TRUE(eventually([&] { return workspace.reporting(); }));
    kwin.restartKWin();
    EXPECT_TRUE(eventually([&] { return workspace.reporting(); }));
    WaylandTextWindow window(WAYLAND_TEXT_WINDOW, kwin.env(), "org.example.Again");
    EXPECT_TRUE(eventually([&] {
        return workspace.frontmostApplication() ==
               FocusTarget{window.pid(), std::string("org.example.Again")};
    }));
}

}  // namespace
