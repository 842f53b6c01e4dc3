#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private headless KWin (kwin_wayland --virtual, one 1280x720 output) on a private D-Bus
// session bus of its own (or on the bus at `busAddress` when given), in its own runtime folder
// (0700) and HOME. Everything it started is
// stopped by process id when it goes.
//
// The installed kwin_wayland carries file capabilities that a container refuses to exec, so the
// session runs a copy; the copy must keep the name kwin_wayland, because KWin's built-in Qt
// platform plugin accepts no other program name. With `xwayland` KWin starts XWayland as well
// and display() names its X display. `extraEnv` goes to KWin's environment alone.
class KWinSession {
  public:
    explicit KWinSession(bool xwayland = false,
                         const std::map<std::string, std::string>& extraEnv = {},
                         const std::string& busAddress = {})
        : xwayland_(xwayland), extraEnv_(extraEnv) {
        const auto root = dir_.path();
        for (const char* sub : {"bin", "home", "run"}) {
            std::filesystem::create_directories(root / sub);
        }
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        // XWayland's sockets go there; made with its usual mode when missing.
        std::filesystem::create_directories("/tmp/.X11-unix");
        ::chmod("/tmp/.X11-unix", 01777);
        std::filesystem::copy_file("/usr/bin/kwin_wayland", root / "bin" / "kwin_wayland");

        if (!busAddress.empty()) {
            address_ = busAddress;
        } else {
            address_ = "unix:path=" + (root / "bus").string();
            std::ofstream(root / "bus.conf") << busConfig(root / "bus");
            bus_ = std::make_unique<Process>(
                std::vector<std::string>{"dbus-daemon",
                                         "--config-file=" + (root / "bus.conf").string(),
                                         "--nofork", "--nopidfile"},
                std::map<std::string, std::string>{}, "", (root / "bus.log").string());
        }
        if (!waitFor([&] { return busAnswers(); }, 10000)) {
            throw std::runtime_error("the private D-Bus session did not start");
        }
        start();
    }
    ~KWinSession() {
        kwin_.reset();
        bus_.reset();
    }
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    // The Wayland display, as an absolute path.
    std::string waylandDisplay() const { return (dir_.path() / "run" / "wayland-k").string(); }
    // The private bus's address ("unix:path=…").
    const std::string& busAddress() const { return address_; }
    // XWayland's display (":N"); empty without XWayland.
    const std::string& display() const { return display_; }
    pid_t pid() const { return kwin_ ? kwin_->pid() : -1; }
    bool running() const { return kwin_ && kwin_->running(); }

    // Environment for clients and peers of this KWin (wl-copy, Qt on Wayland, xterm, dbus-send).
    std::map<std::string, std::string> env() const {
        std::map<std::string, std::string> e{{"WAYLAND_DISPLAY", waylandDisplay()},
                                             {"DBUS_SESSION_BUS_ADDRESS", address_},
                                             {"XDG_SESSION_TYPE", "wayland"},
                                             {"XDG_CURRENT_DESKTOP", "KDE"}};
        if (!display_.empty()) {
            e["DISPLAY"] = display_;
        }
        return e;
    }

    // Ends KWin (by its process id), as when it crashes or the user's session ends; the bus stays.
    void stopKWin() { kwin_.reset(); }
    // Starts KWin again after stopKWin(), on the same bus and socket name.
    void restartKWin() {
        kwin_.reset();
        std::filesystem::remove(dir_.path() / "display");
        start();
    }

    // A D-Bus call to KWin on the private bus with dbus-send; its exit code. Its reply goes to
    // `outFile` when given.
    int call(std::vector<std::string> args, const std::string& outFile = "") const {
        args.insert(args.begin(),
                    {"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.kde.KWin"});
        return Process::run(args, {}, outFile, 10000);
    }

  private:
    void start() {
        const auto root = dir_.path();
        std::vector<std::string> argv{"env",
                                      "-i",
                                      "PATH=/usr/bin:/bin",
                                      "HOME=" + (root / "home").string(),
                                      "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                      "DBUS_SESSION_BUS_ADDRESS=" + address_,
                                      "QT_QPA_PLATFORM=offscreen"};
        for (const auto& [name, value] : extraEnv_) {
            argv.push_back(name + "=" + value);
        }
        argv.insert(argv.end(),
                    {(root / "bin" / "kwin_wayland").string(), "--virtual", "--width", "1280",
                     "--height", "720", "--socket", "wayland-k", "--no-lockscreen"});
        const auto displayFile = root / "display";
        if (xwayland_) {
            // KWin starts the programs named after its options once XWayland is up, with
            // DISPLAY set (each argument one command line): this one writes it down.
            const auto script = root / "display.sh";
            std::ofstream(script) << "#!/bin/sh\nprintf %s \"$DISPLAY\" > '" << displayFile.string()
                                  << "'\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            argv.insert(argv.end(), {"--xwayland", "--", script.string()});
        }
        kwin_ =
            std::make_unique<Process>(argv, std::map<std::string, std::string>{},
                                      (root / "kwin.log").string(), (root / "kwin.err").string());
        const bool ready = waitFor(
            [&] {
                if (!kwin_->running()) {
                    throw std::runtime_error("KWin ended at start: " + read(root / "kwin.err"));
                }
                return std::filesystem::exists(waylandDisplay()) && nameHasOwner("org.kde.KWin") &&
                       (!xwayland_ || !read(displayFile).empty());
            },
            30000);
        if (!ready) {
            throw std::runtime_error("KWin did not start: " + read(root / "kwin.err"));
        }
        display_ = xwayland_ ? read(displayFile) : std::string();
    }

    static std::string busConfig(const std::filesystem::path& socket) {
        // No service folders: nothing is activated behind the test's back.
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=" +
               socket.string() +
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

    bool busAnswers() const {
        return Process::run({"dbus-send", "--bus=" + address_, "--print-reply",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.GetId"}) == 0;
    }

    bool nameHasOwner(const std::string& name) const {
        const auto out = dir_.path() / "owner.out";
        Process::run(
            {"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
            {}, out.string());
        return read(out).find("boolean true") != std::string::npos;
    }

    template <typename Ready>
    static bool waitFor(Ready ready, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir_;
    bool xwayland_;
    std::map<std::string, std::string> extraEnv_;
    std::string address_;
    std::string display_;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> kwin_;
};
