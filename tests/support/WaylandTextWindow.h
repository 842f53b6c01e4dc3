#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A native Wayland window (Qt on Wayland, tests/support/wayland_text_window) with one text field
// that records its content, for compositors where FootWindow cannot run. `program` is the helper
// (pass $<TARGET_FILE:wayland_text_window>); `env` the compositor's client environment (its
// WAYLAND_DISPLAY at least). Its Wayland app_id is `appId`.
class WaylandTextWindow {
  public:
    WaylandTextWindow(const std::string& program, std::map<std::string, std::string> env,
                      const std::string& appId) {
        const auto runtime = dir_.path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["HOME"] = dir_.path().string();
        env["QT_QPA_PLATFORM"] = "wayland";
        // Qt's client-side title bar would be a second surface to reason about.
        env["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = "1";
        window_ = std::make_unique<Process>(
            std::vector<std::string>{program, appId, dir_.path().string()}, env, "",
            (dir_.path() / "window.log").string());
    }
    ~WaylandTextWindow() { window_.reset(); }
    WaylandTextWindow(const WaylandTextWindow&) = delete;
    WaylandTextWindow& operator=(const WaylandTextWindow&) = delete;

    pid_t pid() const { return window_->pid(); }

    // Waits until the text field has had the keyboard focus.
    bool waitFocused(int timeoutMs = 10000) const {
        return waitUntil([&] { return std::filesystem::exists(dir_.path() / "focused"); },
                         timeoutMs);
    }

    // Everything typed so far.
    std::string text() const {
        std::ifstream in(dir_.path() / "text", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits until the text is `expected` (true) or the time is up (false).
    bool waitForText(const std::string& expected, int timeoutMs = 5000) const {
        return waitUntil([&] { return text() == expected; }, timeoutMs);
    }

  private:
    template <typename Condition>
    static bool waitUntil(Condition condition, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }

    TempDir dir_;
    std::unique_ptr<Process> window_;
};
