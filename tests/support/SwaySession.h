#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private headless sway with one 1280x720 output. sway refuses to run as root, so it runs as
// the unprivileged user `talvexway` (made when missing) in a runtime folder of its own (0700);
// the tests, as root, reach its sockets by path. Stopped by process id when it goes.
class SwaySession {
  public:
    static constexpr const char* user = "talvexway";

    explicit SwaySession(const std::string& extraConfig = "") {
        if (Process::run({"id", "-u", user}) != 0 &&
            Process::run({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                          user}) != 0) {
            throw std::runtime_error("cannot make the sway user");
        }
        // Made first with its usual mode: left to sway, it would be owned by the sway user.
        std::filesystem::create_directories("/tmp/.X11-unix");
        ::chmod("/tmp/.X11-unix", 01777);
        const auto root = dir_.path();
        ::chmod(root.c_str(), 0755);
        run_ = root / "run";
        std::filesystem::create_directory(run_);
        ::chmod(run_.c_str(), 0700);
        if (Process::run({"chown", user, run_.string()}) != 0) {
            throw std::runtime_error("cannot give the runtime folder to the sway user");
        }
        const auto config = root / "config";
        std::ofstream(config) << "output HEADLESS-1 resolution 1280x720\nxwayland disable\n"
                              << extraConfig << "\n";
        ::chmod(config.c_str(), 0644);
        sway_ = std::make_unique<Process>(
            std::vector<std::string>{"setpriv", "--reuid", user, "--regid", user, "--clear-groups",
                                     "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + root.string(),
                                     "XDG_RUNTIME_DIR=" + run_.string(), "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "sway",
                                     "-c", config.string()},
            std::map<std::string, std::string>{}, "", (root / "sway.log").string());
        for (int i = 0; i < 500 && !ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ready()) {
            throw std::runtime_error("sway did not start");
        }
    }
    ~SwaySession() { sway_.reset(); }
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // The Wayland display, as an absolute path.
    std::string waylandDisplay() const { return (run_ / "wayland-1").string(); }
    // sway's IPC socket.
    const std::string& ipcSocket() const { return ipc_; }
    pid_t pid() const { return sway_->pid(); }

    // Environment for clients and peers (wtype, wl-copy, swaymsg, Qt on Wayland) of this sway.
    std::map<std::string, std::string> env() const {
        return {{"WAYLAND_DISPLAY", waylandDisplay()},
                {"SWAYSOCK", ipc_},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "sway"}};
    }

    // Runs swaymsg with `args`; its exit code. Output to `outFile` when given.
    int swaymsg(std::vector<std::string> args, const std::string& outFile = "") const {
        args.insert(args.begin(), {"swaymsg", "-s", ipc_});
        return Process::run(args, env(), outFile, 10000);
    }

  private:
    bool ready() {
        if (!sway_->running()) {
            throw std::runtime_error("sway ended at start");
        }
        if (!std::filesystem::exists(run_ / "wayland-1")) {
            return false;
        }
        for (const auto& entry : std::filesystem::directory_iterator(run_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) == 0) {
                ipc_ = entry.path().string();
            }
        }
        return !ipc_.empty() &&
               Process::run({"swaymsg", "-s", ipc_, "-t", "get_version"}, {}, "", 5000) == 0;
    }

    TempDir dir_;
    std::filesystem::path run_;
    std::string ipc_;
    std::unique_ptr<Process> sway_;
};
