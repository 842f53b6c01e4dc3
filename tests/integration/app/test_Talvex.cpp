// The talvex application as a user runs it: a private X server with openbox and a trayer panel,
// a private PulseAudio with a virtual microphone, a private Secret Service, and a local HTTP
// server serving a generated whisper.cpp model through a catalogue of its own. The preferences
// say onboarding is done and cleanup is off, so the start-up goes straight to its set-up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/MockHttpServer.h"
#include "tests/support/Process.h"
#include "tests/support/PulseAudio.h"
#include "tests/support/SecretService.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"
#include "tests/support/XServer.h"

namespace {

const std::string modelId = "ggml-test.bin";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitUntil(const std::function<bool()>& pred, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

// The line of the tray icon: a talvex window inside trayer's panel.
bool iconEmbedded(const std::string& tree) {
    const auto panel = tree.find("(\"panel\" \"trayer\")");
    return panel != std::string::npos &&
           tree.find("(\"talvex\" \"app.talvex.Talvex\")  22x22", panel) != std::string::npos;
}

// The talvex windows of a window tree, for failure messages.
std::string talvexWindows(const std::string& tree) {
    std::istringstream lines(tree);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("talvex") != std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

// The open menu: a talvex window titled with the status line.
bool menuShows(const std::string& tree, const std::string& status) {
    return tree.find("\"" + status + "\": (\"talvex\" \"app.talvex.Talvex\")") != std::string::npos;
}

class TalvexApp : public ::testing::Test {
  protected:
    TalvexApp() {
        const auto served = dir.path() / "served" / modelId;
        std::filesystem::create_directories(served.parent_path());
        WhisperTestModel::write(served, WhisperTestModel::Options{});
        server.script("/" + modelId, {{"body_file", served.string()}});
        const auto catalogue = dir.path() / "catalog.json";
        std::ofstream(catalogue) << nlohmann::json::array(
            {{{"id", modelId},
              {"name", "Test"},
              {"sha256", sha256(served)},
              {"size", std::filesystem::file_size(served)}}});

        for (const char* sub : {"home", "run", "config/talvex", "state", "data"}) {
            std::filesystem::create_directories(dir.path() / sub);
        }
        std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
        std::ofstream(dir.path() / "config" / "talvex" / "preferences.json") << nlohmann::json{
            {"cleanupEngine", "off"},
            {"onboardingAPIKeyDone", true},
            {"onboardingHotkeysDone", true}}.dump();

        env = x.env();
        env["HOME"] = (dir.path() / "home").string();
        env["XDG_RUNTIME_DIR"] = (dir.path() / "run").string();
        env["XDG_CONFIG_HOME"] = (dir.path() / "config").string();
        env["XDG_STATE_HOME"] = (dir.path() / "state").string();
        env["XDG_DATA_HOME"] = (dir.path() / "data").string();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["DBUS_SESSION_BUS_ADDRESS"] = secrets.address();
        env["PULSE_SERVER"] = pulse.server();
        env["TALVEX_MODEL_BASE_URL"] = server.base() + "/";
        env["TALVEX_MODEL_CATALOG"] = catalogue.string();
        env["TALVEX_STATUS_FILE"] = (dir.path() / "status.txt").string();
        trayer = std::make_unique<Process>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24"},
            env);
    }

    std::string sha256(const std::filesystem::path& file) {
        const auto out = dir.path() / "sha.txt";
        Process::run({"sha256sum", file.string()}, {}, out.string());
        return readFile(out).substr(0, 64);
    }

    std::string tree() {
        const auto file = dir.path() / "tree.txt";
        Process::run({"xwininfo", "-root", "-tree"}, env, file.string());
        return readFile(file);
    }

    std::string log() { return readFile(dir.path() / "state" / "Dictation" / "dictation.log"); }

    // Opens the menu with a click on the icon (the panel's only client, at the top right).
    void clickIcon() { Process::run({"xdotool", "mousemove", "1268", "12", "click", "1"}, env); }

    // Keys through the X server, to whatever has the keyboard (the open menu, a dialog).
    void keys(std::vector<std::string> names) {
        names.insert(names.begin(), {"xdotool", "key", "--delay", "150"});
        Process::run(names, env);
    }

    bool logged(const std::string& text, int ms = 10000) {
        return waitUntil([&] { return log().find(text) != std::string::npos; }, ms);
    }

    // Starts talvex and waits for the status "Ready".
    std::unique_ptr<Process> startReady() {
        auto talvex = std::make_unique<Process>(
            std::vector<std::string>{TALVEX_APP_BINARY, "--allow-root"}, env,
            (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
        const bool ready = waitUntil(
            [&] {
                return readFile(dir.path() / "status.txt").find("Ready\n") != std::string::npos;
            },
            60000);
        EXPECT_TRUE(ready) << log() << readFile(dir.path() / "err.txt");
        EXPECT_TRUE(waitUntil([&] { return iconEmbedded(tree()); }, 20000));
        return talvex;
    }

    XServer x;
    PulseAudio pulse;
    SecretService secrets;
    MockHttpServer server;
    TempDir dir;
    std::map<std::string, std::string> env;
    std::unique_ptr<Process> trayer;
};

TEST_F(TalvexApp, StartsInTheTrayReachesReadyAndASecondStartExits) {
    Process talvex({TALVEX_APP_BINARY, "--allow-root"}, env, (dir.path() / "out.txt").string(),
                   (dir.path() / "err.txt").string());
    ASSERT_TRUE(waitUntil([&] { return iconEmbedded(tree()); }, 20000)) << talvexWindows(tree());

    // The model is downloaded from the local catalogue, verified, loaded; the hotkeys watch.
    ASSERT_TRUE(waitUntil(
        [&] { return log().find("model " + modelId + " load ok in ") != std::string::npos; },
        60000))
        << log();
    const std::string lines = log();
    EXPECT_NE(lines.find("launch app.talvex.Talvex pid="), std::string::npos);
    EXPECT_NE(lines.find("model " + modelId + " downloaded, sha256 verified"), std::string::npos);
    EXPECT_NE(lines.find("hotkey tap active (keycode 61, write keycode -1)"), std::string::npos);
    EXPECT_EQ(lines.find("onboarding:"), std::string::npos) << "onboarding is done";
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(dir.path() / "status.txt").find("Ready\n") != std::string::npos; },
        10000));
    const std::string statuses = readFile(dir.path() / "status.txt");
    EXPECT_EQ(statuses.rfind("Starting\u2026\nDownloading model\u2026\n", 0), 0u) << statuses;
    EXPECT_NE(statuses.find("Loading model\u2026\nReady\n"), std::string::npos) << statuses;

    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return menuShows(tree(), "Ready"); }, 10000))
        << talvexWindows(tree()) << readFile(dir.path() / "err.txt");
    if (const char* shots = std::getenv("TALVEX_SCREENSHOTS")) {
        // The panel and its menu at the top right of the screen.
        Process::run({"import", "-window", "root", "-crop", "420x180+860+0", "+repage",
                      std::string(shots) + "/tray-menu.png"},
                     env);
    }

    const auto second = dir.path() / "second.txt";
    Process again({TALVEX_APP_BINARY, "--allow-root"}, env, "", second.string());
    EXPECT_EQ(again.wait(15000), 0);
    EXPECT_NE(readFile(second).find("Talvex is already running."), std::string::npos);
    EXPECT_TRUE(talvex.running()) << "the first instance keeps running";

    // SIGTERM ends it the ordinary way: the event loop quits and the process exits with 0.
    ::kill(talvex.pid(), SIGTERM);
    EXPECT_EQ(talvex.wait(15000), 0) << readFile(dir.path() / "err.txt");
}

// A window of talvex titled `title` other than the tray icon.
bool windowTitled(const std::string& tree, const std::string& title) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"" + title + "\": (\"talvex\" \"app.talvex.Talvex\")") !=
                std::string::npos &&
            line.find(" 22x22+") == std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(TalvexApp, TheMenusCommandsReachTheController) {
    auto talvex = startReady();
    ASSERT_FALSE(HasFatalFailure());

    // Cleanup > Cloud: Claude asks for the cloud confirmation; Escape answers "Off".
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return menuShows(tree(), "Ready"); }, 10000));
    keys({"Down", "Right", "Return"});
    ASSERT_TRUE(logged("cleanup engine claude")) << log();
    ASSERT_TRUE(waitUntil([&] { return windowTitled(tree(), "Talvex"); }, 10000))
        << talvexWindows(tree());
    keys({"Escape"});
    EXPECT_TRUE(logged("claude confirmation: off")) << log();
    EXPECT_TRUE(logged("cleanup engine off")) << log();

    // Settings… opens the settings window, once.
    for (int i = 0; i < 2; ++i) {
        clickIcon();
        ASSERT_TRUE(waitUntil([&] { return menuShows(tree(), "Ready"); }, 10000));
        // Cleanup, Report a cleanup problem…, Add to Vocabulary…, Settings…
        keys({"Down", "Down", "Down", "Down", "Return"});
        ASSERT_TRUE(waitUntil([&] { return windowTitled(tree(), "Talvex Settings"); }, 10000))
            << talvexWindows(tree()) << readFile(dir.path() / "err.txt");
    }
    const std::string windows = talvexWindows(tree());
    EXPECT_EQ(windows.find("\"Talvex Settings\""), windows.rfind("\"Talvex Settings\"")) << windows;

    // Quit Talvex ends the application.
    clickIcon();
    ASSERT_TRUE(waitUntil([&] { return menuShows(tree(), "Ready"); }, 10000));
    keys({"Up", "Return"});
    EXPECT_EQ(talvex->wait(15000), 0) << readFile(dir.path() / "err.txt");
}

}  // namespace
