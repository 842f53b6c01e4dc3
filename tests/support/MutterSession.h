#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private headless Mutter (GNOME's compositor) with one 1280x720 virtual monitor and XWayland,
// on a session bus of its own (a dbus-daemon the fixture starts), in a runtime folder of its own
// (0700). Mutter 43 starts XWayland at once (not on demand) on the first free display number and
// keeps the next one for its own services; the fixture learns the public one, with the X
// authority file XWayland requires, from the environment Mutter gives the one command it runs in
// its session (a shell that writes its environment down and then waits). Everything it started is
// stopped by process id when it goes: the waiting shell, Mutter, whatever Mutter left running
// (XWayland) and the bus.
class MutterSession {
  public:
    // The Wayland socket's name inside the runtime folder.
    static constexpr const char* socketName = "wayland-m";

    MutterSession() {
        // Made first with its usual mode, for XWayland's socket.
        std::filesystem::create_directories("/tmp/.X11-unix");
        ::chmod("/tmp/.X11-unix", 01777);
        const auto root = dir_.path();
        run_ = root / "run";
        std::filesystem::create_directory(run_);
        ::chmod(run_.c_str(), 0700);

        busAddress_ = "unix:path=" + (run_ / "bus").string();
        bus_ = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=" + busAddress_},
            std::map<std::string, std::string>{}, "", (root / "bus.log").string());
        if (!waitFor([&] { return std::filesystem::exists(run_ / "bus"); }, 5000)) {
            throw std::runtime_error("the session bus did not start");
        }

        const auto session = root / "session.env";
        mutter_ = std::make_unique<Process>(
            std::vector<std::string>{
                "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + root.string(),
                "XDG_RUNTIME_DIR=" + run_.string(), "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
                "mutter", "--headless", "--wayland", "--sm-disable", "--virtual-monitor",
                "1280x720", "--wayland-display", socketName, "--", "sh", "-c",
                "echo $$ > \"$0.pid\" && env > \"$0.tmp\" && mv \"$0.tmp\" \"$0\" && "
                "exec sleep 86400",
                session.string()},
            std::map<std::string, std::string>{}, "", (root / "mutter.log").string());
        const bool started = waitFor(
            [&] {
                if (!mutter_->running()) {
                    throw std::runtime_error("mutter ended at start: " + mutterLog());
                }
                return std::filesystem::exists(session);
            },
            30000);
        if (!started) {
            throw std::runtime_error("mutter did not start: " + mutterLog());
        }
        readSession(session);
        const bool ready = waitFor(
            [&] {
                return std::filesystem::exists(run_ / socketName) &&
                       std::filesystem::exists(xSocket()) &&
                       nameOwned("org.gnome.Mutter.RemoteDesktop");
            },
            20000);
        if (!ready) {
            throw std::runtime_error("mutter is not ready: " + mutterLog());
        }
    }

    ~MutterSession() {
        if (waiter_ > 0) {
            ::kill(waiter_, SIGTERM);
        }
        // XWayland and any other helper are Mutter's children: known now, stopped after it.
        const std::set<pid_t> helpers = mutter_ ? childrenOf(mutter_->pid()) : std::set<pid_t>{};
        mutter_.reset();
        for (const pid_t helper : helpers) {
            if (helper != waiter_ && std::filesystem::exists("/proc/" + std::to_string(helper))) {
                ::kill(helper, SIGKILL);
            }
        }
        bus_.reset();
    }
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    // The Wayland display, as an absolute path.
    std::string waylandDisplay() const { return (run_ / socketName).string(); }
    const std::filesystem::path& runtimeDir() const { return run_; }
    // The session bus Mutter's own D-Bus services (RemoteDesktop, …) are on.
    const std::string& busAddress() const { return busAddress_; }
    // XWayland's display (":1") and its authority file.
    const std::string& x11Display() const { return x11Display_; }
    const std::string& xAuthority() const { return xAuthority_; }
    pid_t pid() const { return mutter_->pid(); }

    // Environment for clients and peers of this session, native or on XWayland.
    std::map<std::string, std::string> env() const {
        return {{"WAYLAND_DISPLAY", waylandDisplay()},
                {"XDG_RUNTIME_DIR", run_.string()},
                {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
                {"DISPLAY", x11Display_},
                {"XAUTHORITY", xAuthority_},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "GNOME"}};
    }

    std::string mutterLog() const { return readText(dir_.path() / "mutter.log"); }

  private:
    template <typename Pred>
    static bool waitFor(Pred pred, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pred();
    }

    static std::string readText(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void readSession(const std::filesystem::path& session) {
        std::istringstream lines(readText(session));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            const std::string key = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
            if (key == "DISPLAY") {
                x11Display_ = value;
            } else if (key == "XAUTHORITY") {
                xAuthority_ = value;
            }
        }
        waiter_ = std::stoi("0" + readText(session.string() + ".pid"));
        if (x11Display_.size() < 2 || x11Display_[0] != ':') {
            throw std::runtime_error("mutter gave no X11 display: " + readText(session));
        }
    }

    std::filesystem::path xSocket() const { return "/tmp/.X11-unix/X" + x11Display_.substr(1); }

    bool nameOwned(const std::string& name) const {
        const auto out = dir_.path() / "owned.txt";
        Process::run({"gdbus", "call", "--address", busAddress_, "--dest", "org.freedesktop.DBus",
                      "--object-path", "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.NameHasOwner", name},
                     {}, out.string(), 5000);
        return readText(out).find("true") != std::string::npos;
    }

    // The direct children of a process, from each of its threads' children lists.
    static std::set<pid_t> childrenOf(pid_t pid) {
        std::set<pid_t> children;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::istringstream list(readText(task.path() / "children"));
            for (pid_t child = 0; list >> child;) {
                children.insert(child);
            }
        }
        return children;
    }

    TempDir dir_;
    std::filesystem::path run_;
    std::string busAddress_;
    std::string x11Display_;
    std::string xAuthority_;
    pid_t waiter_ = 0;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> mutter_;
};
