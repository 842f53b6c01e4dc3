#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The talvex application on a private X server with openbox and a trayer panel, with its own
// home, runtime and XDG folders.
class TrayTest : public ::testing::Test {
  protected:
    TrayTest() {
        std::filesystem::create_directories(dir.path() / "run");
        std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
        env = x.env();
        env["HOME"] = dir.path().string();
        env["XDG_RUNTIME_DIR"] = (dir.path() / "run").string();
        env["XDG_CONFIG_HOME"] = (dir.path() / "config").string();
        env["XDG_STATE_HOME"] = (dir.path() / "state").string();
        env["XDG_DATA_HOME"] = (dir.path() / "data").string();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        trayer = std::make_unique<Process>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24"},
            env);
    }

    // The window tree of the display.
    std::string tree() {
        const auto file = dir.path() / "tree.txt";
        Process::run({"xwininfo", "-root", "-tree"}, env, file.string());
        return readFile(file);
    }

    // Waits until `pred(tree())` holds.
    bool waitForTree(const std::function<bool(const std::string&)>& pred, int ms = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred(tree())) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    XServer x;
    TempDir dir;
    std::map<std::string, std::string> env;
    std::unique_ptr<Process> trayer;
};

// The line of the tray icon: a talvex window inside trayer's panel.
bool iconEmbedded(const std::string& tree) {
    const auto panel = tree.find("(\"panel\" \"trayer\")");
    return panel != std::string::npos &&
           tree.find("(\"talvex\" \"app.talvex.Talvex\")  22x22", panel) != std::string::npos;
}

// An open menu: a talvex top-level window a few hundred pixels wide.
bool menuOpen(const std::string& tree) {
    std::istringstream lines(tree);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("(\"talvex\" \"app.talvex.Talvex\")") != std::string::npos &&
            line.find("22x22") == std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(TrayTest, TheIconIsEmbeddedItsMenuOpensAndASecondStartExits) {
    Process talvex({TALVEX_APP_BINARY}, env, (dir.path() / "out.txt").string(),
                   (dir.path() / "err.txt").string());
    ASSERT_TRUE(waitForTree(iconEmbedded)) << tree();
    EXPECT_FALSE(menuOpen(tree()));

    // The panel sits at the top right; the icon is its only client. Its context menu is the menu.
    Process::run({"xdotool", "mousemove", "1268", "12", "click", "3"}, env);
    EXPECT_TRUE(waitForTree(menuOpen, 10000)) << tree();

    const auto second = dir.path() / "second.txt";
    Process again({TALVEX_APP_BINARY}, env, "", second.string());
    EXPECT_EQ(again.wait(15000), 0);
    EXPECT_NE(readFile(second).find("Talvex is already running."), std::string::npos);
    EXPECT_TRUE(talvex.running()) << "the first instance keeps running";
    EXPECT_NE(readFile(dir.path() / "state" / "Dictation" / "dictation.log").find("launch "),
              std::string::npos);
}

}  // namespace
