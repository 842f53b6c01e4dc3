#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/Process.h"
#include "tests/support/SwaySession.h"
#include "tests/support/TempDir.h"

// A native Wayland window that records what is typed into it: foot running `cat` on a raw
// terminal, its bytes in a file the test reads back. Opened on a sway session, it takes the
// focus, with the app_id given; on another compositor, `sessionEnv` reaches its display (with an
// absolute WAYLAND_DISPLAY). With `reportClicks`, the terminal also reports each mouse button
// pressed in it ("\x1b[M" and three bytes), so the file shows the clicks it got too.
class FootWindow {
  public:
    explicit FootWindow(const SwaySession& sway, const std::string& appId = "foot",
                        bool reportClicks = false)
        : FootWindow(sway.env(), appId, reportClicks) {
        sway_ = &sway;
    }
    explicit FootWindow(std::map<std::string, std::string> sessionEnv,
                        const std::string& appId = "foot", bool reportClicks = false) {
        const auto runtime = dir_.path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        auto env = std::move(sessionEnv);
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["HOME"] = dir_.path().string();
        std::ofstream{output()};
        foot_ = std::make_unique<Process>(
            std::vector<std::string>{"foot", "--app-id", appId, "-o", "main.font=monospace:size=8",
                                     "sh", "-c",
                                     std::string(reportClicks ? "printf '\\033[?1000h' && " : "") +
                                         "stty raw -echo && : > \"$1\" && exec cat >> \"$0\"",
                                     output().string(), ready().string()},
            env, "", (dir_.path() / "foot.log").string());
    }
    ~FootWindow() { foot_.reset(); }
    FootWindow(const FootWindow&) = delete;
    FootWindow& operator=(const FootWindow&) = delete;

    pid_t pid() const { return foot_->pid(); }

    // Waits until the terminal is in raw mode, ready for keys.
    bool waitReady(int timeoutMs = 10000) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!std::filesystem::exists(ready())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Waits until sway's tree shows the window focused (on sway only).
    bool waitFocused(int timeoutMs = 10000) const {
        if (sway_ == nullptr) {
            return false;
        }
        const auto tree = dir_.path() / "tree.json";
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            sway_->swaymsg({"-t", "get_tree", "-r"}, tree.string());
            std::ifstream in(tree);
            const auto json = nlohmann::json::parse(in, nullptr, false);
            // Focused, and its terminal in raw mode.
            if (!json.is_discarded() && focusedIsOurs(json) && std::filesystem::exists(ready())) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Everything typed so far.
    std::string text() const {
        std::ifstream in(output(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits until the text is `expected` (true) or the time is up (false).
    bool waitForText(const std::string& expected, int timeoutMs = 5000) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (text() == expected) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text() == expected;
    }

  private:
    bool focusedIsOurs(const nlohmann::json& node) const {
        if (node.value("focused", false) && node.value("pid", 0) == foot_->pid()) {
            return true;
        }
        for (const char* key : {"nodes", "floating_nodes"}) {
            if (node.contains(key)) {
                for (const auto& child : node[key]) {
                    if (focusedIsOurs(child)) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    std::filesystem::path output() const { return dir_.path() / "typed"; }
    std::filesystem::path ready() const { return dir_.path() / "ready"; }

    const SwaySession* sway_ = nullptr;
    TempDir dir_;
    std::unique_ptr<Process> foot_;
};
