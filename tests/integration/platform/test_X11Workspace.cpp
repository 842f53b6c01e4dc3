#include "Dictation/platform/linux/X11Workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/TestWindow.h"
#include "tests/support/XServer.h"

namespace {

// Polls `done` for up to 5 s of real time: the window manager acts on its own schedule.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 250; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(X11Workspace, FrontmostApplicationAndActivationThroughTheWindowManager) {
    XServer x;
    X11Workspace workspace(x.display());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt) << "no window is active yet";

    TestWindow first(x, "Talvexone");
    TestWindow second(x, "Talvextwo");
    ASSERT_TRUE(first.activate());
    EXPECT_EQ(workspace.frontmostApplication(), (FocusTarget{first.pid(), "Talvexone"}));
    EXPECT_TRUE(workspace.isFrontmost(first.pid()));
    EXPECT_FALSE(workspace.isFrontmost(second.pid()));

    EXPECT_TRUE(workspace.activate(second.pid()));
    EXPECT_TRUE(eventually([&] {
        return workspace.frontmostApplication() == FocusTarget{second.pid(), "Talvextwo"};
    }));
    EXPECT_FALSE(workspace.activate(999999)) << "no window of that process";
    EXPECT_TRUE(workspace.hasApplication(first.pid()));
    EXPECT_FALSE(workspace.hasApplication(999999));
    EXPECT_FALSE(workspace.hasApplication(0));
}

TEST(X11Workspace, NoWindowManagerOrNoDisplayMeansNoFrontmostApplication) {
    XServer x(false);
    X11Workspace workspace(x.display());
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(workspace.activate(::getpid()));
    X11Workspace nowhere(":4711");
    EXPECT_EQ(nowhere.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(nowhere.activate(1));
}

// xdg-open gets the text as one argument, never through a shell.
TEST(X11Workspace, OpensWithXdgOpenWithoutAShell) {
    TempDir dir;
    const auto bin = dir.path() / "bin";
    std::filesystem::create_directory(bin);
    const auto args = dir.path() / "args";
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << args.string() << ".tmp\"\nmv \""
        << args.string() << ".tmp\" \"" << args.string() << "\"\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    X11Workspace workspace(":4711");
    const std::string file = "/tmp/a file; $(touch " + (dir.path() / "ran").string() + ").txt";
    EXPECT_TRUE(workspace.open(file));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(args); }));
    std::ifstream in(args);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), file + "|");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ran"));
    EXPECT_FALSE(workspace.open("--help")) << "an option is not a URL";
    EXPECT_FALSE(workspace.open(""));
    ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
