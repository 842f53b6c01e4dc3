#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TalvexSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// A real Remote Desktop pair on loopback: xrdp and xrdp-sesman with private copies of their
// configuration, listening on 127.0.0.1 only; a user of its own (made here, removed when this
// goes) whose session runs openbox and a Tk text window (rdp_target.py) that writes what it
// holds to a file; and a client showing that session on the test's X server: FreeRDP's xfreerdp
// or Remmina (whose RDP plugin is FreeRDP too). Needs root for the user; `unavailable()` says why
// it cannot run here.
class RemoteDesktopPair {
  public:
    enum class Client { xfreerdp, remmina };

    struct Options {
        Client client = Client::xfreerdp;
        // The client's clipboard channel (+clipboard / -clipboard).
        bool clipboard = true;
        // The rdp_target.py script.
        std::string targetScript;
        // The environment the client starts from (the test session's: its X server and bus);
        // its home and XDG folders are the pair's own.
        std::map<std::string, std::string> clientEnv;
    };

    // The class (WM_CLASS) of the client's window.
    static std::string windowClass(Client client) {
        return client == Client::xfreerdp ? "xfreerdp" : "org.remmina.Remmina";
    }

    static constexpr int port = 13389;

    // Why the pair cannot run on this machine, or "" when it can.
    static std::string unavailable(Client client = Client::xfreerdp) {
        if (::geteuid() != 0) {
            return "needs root to make the remote session's user (useradd)";
        }
        const char* program = client == Client::xfreerdp ? "xfreerdp" : "remmina";
        for (const char* tool : {"xrdp", "xrdp-sesman", program, "useradd", "userdel"}) {
            if (Process::run({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", tool}) != 0) {
                return std::string(tool) + " is not installed (scripts/setup installs it)";
            }
        }
        return "";
    }

    RemoteDesktopPair(const XServer& x, Options options)
        : x_(x), options_(std::move(options)), started_(std::chrono::steady_clock::now()) {
        try {
            setUp();
        } catch (...) {
            tearDown();
            throw;
        }
    }

    ~RemoteDesktopPair() { tearDown(); }
    RemoteDesktopPair(const RemoteDesktopPair&) = delete;
    RemoteDesktopPair& operator=(const RemoteDesktopPair&) = delete;

    // Waits until the remote text window runs and the client's window is the active one on the
    // test's X server. Returns "" when it is, else what it was still waiting for after `ms`.
    std::string waitUntilReady(int ms = 60000) {
        std::string waiting;
        TalvexSession::waitUntil(
            [&] {
                if (!client_->running()) {
                    waiting = "the client ended: " + output("client");
                    return true;
                }
                if (!std::filesystem::exists(outFile())) {
                    waiting = "the remote text window has not started";
                    return false;
                }
                window_ = clientWindow();
                if (!window_) {
                    waiting = "no visible window of class " + windowClass(options_.client);
                    return false;
                }
                if (!x_.activateWindow(*window_)) {
                    waiting = "the client's window does not become active";
                    return false;
                }
                waiting.clear();
                return true;
            },
            ms);
        if (waiting.empty()) {
            readyAfter_ = std::chrono::steady_clock::now() - started_;
        }
        return waiting;
    }

    // From making the user to a ready pair.
    std::chrono::milliseconds setUpTime() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(readyAfter_);
    }

    // What the remote text window holds now.
    std::string remoteText() const { return TalvexSession::read(outFile()); }
    // What it holds once that is at least `size` bytes, or after `ms`.
    std::string remoteText(std::size_t size, int ms) const {
        std::string got;
        TalvexSession::waitUntil(
            [&] {
                got = remoteText();
                return got.size() >= size;
            },
            ms);
        return got;
    }

    // The logs of xrdp, sesman and the client (for a failing test's report).
    std::string output() const {
        std::string all;
        for (const char* name : {"xrdp", "sesman", "client"}) {
            all += std::string("--- ") + name + " ---\n" + output(name);
        }
        all += "--- the remote window holds ---\n" + remoteText() + "\n";
        // The session's channel server (clipboard) logs into the user's home.
        const auto chansrv = home_ / ".local/share/xrdp";
        if (std::filesystem::is_directory(chansrv)) {
            for (const auto& file : std::filesystem::directory_iterator(chansrv)) {
                all += "--- " + file.path().filename().string() + " ---\n" +
                       TalvexSession::read(file.path());
            }
        }
        return all + "--- xrdp.log ---\n" + TalvexSession::read(dir_.path() / "xrdp.log") +
               "--- sesman.log ---\n" + TalvexSession::read(dir_.path() / "sesman.log");
    }

  private:
    void setUp() {
        user_ = "talvexrdp" + std::to_string(::getpid());
        password_ = randomWord();
        if (Process::run({"useradd", "-m", "-s", "/bin/sh", user_}) != 0) {
            throw std::runtime_error("useradd failed");
        }
        madeUser_ = true;
        if (Process::run({"sh", "-c", "echo \"$1:$2\" | chpasswd", "sh", user_, password_}) != 0) {
            throw std::runtime_error("chpasswd failed");
        }
        const passwd* entry = ::getpwnam(user_.c_str());
        if (entry == nullptr) {
            throw std::runtime_error("the new user has no entry");
        }
        home_ = entry->pw_dir;
        writeSession();
        writeConfig("/etc/xrdp/xrdp.ini", dir_.path() / "xrdp.ini",
                    {{"port=3389", "port=tcp://127.0.0.1:" + std::to_string(port)},
                     {"autorun=", "autorun=Xorg"},
                     {"fork=true", "fork=false"},
                     {"LogFile=xrdp.log", "LogFile=" + (dir_.path() / "xrdp.log").string()},
                     {"EnableSyslog=true", "EnableSyslog=false"}});
        writeConfig(
            "/etc/xrdp/sesman.ini", dir_.path() / "sesman.ini",
            {{"LogFile=xrdp-sesman.log", "LogFile=" + (dir_.path() / "sesman.log").string()},
             {"EnableSyslog=true", "EnableSyslog=false"},
             {"KillDisconnected=false", "KillDisconnected=true"}});
        sesman_ =
            start({"xrdp-sesman", "--nodaemon", "--config", (dir_.path() / "sesman.ini").string()},
                  {}, "sesman");
        xrdp_ = start({"xrdp", "--nodaemon", "--config", (dir_.path() / "xrdp.ini").string()}, {},
                      "xrdp");
        if (!TalvexSession::waitUntil([] { return listening(port); }, 10000)) {
            throw std::runtime_error("xrdp does not listen on 127.0.0.1:" + std::to_string(port));
        }
        client_ = options_.client == Client::xfreerdp ? startXfreerdp() : startRemmina();
    }

    std::map<std::string, std::string> clientEnv() const {
        auto env = options_.clientEnv;
        const auto home = dir_.path() / "client-home";
        const auto run = dir_.path() / "client-run";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_DATA_HOME"] = (home / ".local/share").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["XDG_STATE_HOME"] = (home / ".local/state").string();
        env["XDG_RUNTIME_DIR"] = run.string();
        // No accessibility bus: it would start helpers of its own.
        env["NO_AT_BRIDGE"] = "1";
        return env;
    }

    std::unique_ptr<Process> startXfreerdp() const {
        return start(
            {"xfreerdp", "/v:127.0.0.1:" + std::to_string(port), "/u:" + user_, "/p:" + password_,
             "/cert:ignore", options_.clipboard ? "+clipboard" : "-clipboard", "/size:1024x700"},
            clientEnv(), "client");
    }

    // A connection profile with the password and the certificate accepted, as Remmina's own
    // connection editor writes it.
    std::unique_ptr<Process> startRemmina() const {
        const auto profile = dir_.path() / "pair.remmina";
        std::ofstream(profile) << "[remmina]\nname=pair\nprotocol=RDP\nserver=127.0.0.1:" << port
                               << "\nusername=" << user_ << "\npassword=" << password_
                               << "\ncert_ignore=1\ndisableclipboard="
                               << (options_.clipboard ? 0 : 1)
                               << "\nresolution_mode=2\nresolution_width=1024"
                                  "\nresolution_height=700\n";
        return start({"remmina", "-c", profile.string()}, clientEnv(), "client");
    }

    void tearDown() {
        client_.reset();
        if (madeUser_) {
            endSession();
        }
        xrdp_.reset();
        sesman_.reset();
        if (madeUser_) {
            Process::run({"userdel", "-r", "-f", user_});
            madeUser_ = false;
        }
    }

    static std::string randomWord() {
        std::random_device device;
        std::string word = "Pw";
        for (int i = 0; i < 16; ++i) {
            word += "abcdefghijkmnpqrstuvwxyz23456789"[device() % 32];
        }
        return word;
    }

    static bool listening(int tcpPort) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    std::filesystem::path outFile() const { return home_ / "target.txt"; }

    // The session: openbox and the text window, as the new user, from its home folder.
    void writeSession() {
        std::filesystem::copy_file(options_.targetScript, home_ / "rdp_target.py",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(home_ / "startwm.sh")
            << "#!/bin/sh\nopenbox --sm-disable &\nexec /usr/bin/python3 " << home_.string()
            << "/rdp_target.py " << outFile().string() << "\n";
        std::filesystem::permissions(home_ / "startwm.sh", std::filesystem::perms::owner_all |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
        Process::run({"chown", "-R", user_ + ":", home_.string()});
    }

    // A copy of `from` with whole lines replaced.
    static void writeConfig(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::vector<std::pair<std::string, std::string>>& lines) {
        std::ifstream in(from);
        std::ofstream out(to);
        std::string line;
        while (std::getline(in, line)) {
            for (const auto& [old, replacement] : lines) {
                if (line == old) {
                    line = replacement;
                }
            }
            out << line << "\n";
        }
    }

    std::unique_ptr<Process> start(std::vector<std::string> argv,
                                   std::map<std::string, std::string> env,
                                   const std::string& name) const {
        return std::make_unique<Process>(std::move(argv), std::move(env),
                                         (dir_.path() / (name + ".out")).string(),
                                         (dir_.path() / (name + ".err")).string());
    }

    std::string output(const std::string& name) const {
        return TalvexSession::read(dir_.path() / (name + ".out")) +
               TalvexSession::read(dir_.path() / (name + ".err"));
    }

    std::optional<std::uint32_t> clientWindow() const {
        const auto found = dir_.path() / "window";
        Process::run(
            {"xdotool", "search", "--onlyvisible", "--class", windowClass(options_.client)},
            x_.env(), found.string(), 5000);
        std::ifstream in(found);
        unsigned long window = 0;
        if (in >> window) {
            return static_cast<std::uint32_t>(window);
        }
        return std::nullopt;
    }

    // The processes of the user's session, by process id.
    std::vector<pid_t> sessionProcesses() const {
        const auto list = dir_.path() / "session-pids";
        Process::run({"pgrep", "-u", user_}, {}, list.string(), 5000);
        std::ifstream in(list);
        std::vector<pid_t> pids;
        pid_t pid = 0;
        while (in >> pid) {
            pids.push_back(pid);
        }
        return pids;
    }

    // Ending xrdp does not end the session: the text window (the session's window manager
    // process) is stopped, sesman then ends the session's X server and channel server; whatever
    // of the user's session is left after 10 s is killed by its process id.
    void endSession() {
        std::ifstream in(outFile().string() + ".pid");
        pid_t target = 0;
        if (in >> target && target > 0) {
            ::kill(target, SIGTERM);
        }
        if (!TalvexSession::waitUntil([&] { return sessionProcesses().empty(); }, 10000)) {
            for (const pid_t pid : sessionProcesses()) {
                ::kill(pid, SIGKILL);
            }
            TalvexSession::waitUntil([&] { return sessionProcesses().empty(); }, 5000);
        }
    }

    const XServer& x_;
    Options options_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::duration readyAfter_{};
    TempDir dir_;
    std::string user_;
    std::string password_;
    bool madeUser_ = false;
    std::filesystem::path home_;
    std::unique_ptr<Process> sesman_;
    std::unique_ptr<Process> xrdp_;
    std::unique_ptr<Process> client_;
    std::optional<std::uint32_t> window_;
};
