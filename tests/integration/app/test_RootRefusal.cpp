// The real talvex command as root: starting the application is refused without --allow-root,
// with a message and the usage error's exit code, before any window or session is touched; the
// other actions need no check.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RootRefusal, TheApplicationDoesNotStartAsRootWithoutAllowRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root is refused";
    }
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    const auto err = dir.path() / "err.txt";
    // No display at all: the refusal comes before Qt would look for one.
    Process talvex({TALVEX_APP_BINARY, "-platform", "offscreen"},
                   {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"HOME", dir.path().string()}},
                   out.string(), err.string());
    EXPECT_EQ(talvex.wait(30000), 2);
    EXPECT_EQ(readFile(out), "");
    EXPECT_EQ(readFile(err).rfind("talvex: Talvex does not start as root", 0), 0u) << readFile(err);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".local")) << "nothing written";

    EXPECT_EQ(Process::run({TALVEX_APP_BINARY, "--version"}, {}, out.string()), 0);
    EXPECT_EQ(readFile(out).rfind("talvex ", 0), 0u);
}

}  // namespace
