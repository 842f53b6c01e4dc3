#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private D-Bus session bus with gnome-keyring's Secret Service on it, its "login" keyring
// created and unlocked, in a temp HOME. With `withKeyring` false the bus runs without any
// Secret Service (and nothing can be activated on it). Everything it started is stopped by
// process id when it goes.
//
// libsecret and GDBus keep their session bus connection for the life of the process: call
// useInThisProcess() before the first secret-store call, and keep one fixture per process.
class SecretService {
  public:
    explicit SecretService(bool withKeyring = true) {
        const auto root = dir_.path();
        for (const char* sub : {"home", "runtime", "config", "data", "cache"}) {
            std::filesystem::create_directories(root / sub);
        }
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        address_ = "unix:path=" + (root / "bus").string();
        writeFile(root / "bus.conf", busConfig(root / "bus"));
        bus_ = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + (root / "bus.conf").string(),
                                     "--nofork", "--nopidfile"},
            std::map<std::string, std::string>{}, "", (root / "bus.log").string());
        if (!waitFor([&] { return busAnswers(); })) {
            throw std::runtime_error("the private D-Bus session did not start");
        }
        if (withKeyring) {
            writeFile(root / "password", "test-password");
            // exec: the process id we keep is the daemon's own.
            keyring_ = std::make_unique<Process>(
                std::vector<std::string>{"/bin/sh", "-c",
                                         "exec gnome-keyring-daemon --foreground --unlock "
                                         "--components=secrets < \"$1\"",
                                         "sh", (root / "password").string()},
                env(), "", (root / "keyring.log").string());
            if (!waitFor([&] { return nameHasOwner("org.freedesktop.secrets"); })) {
                throw std::runtime_error("gnome-keyring did not come up on the private bus");
            }
        }
    }
    ~SecretService() {
        keyring_.reset();
        bus_.reset();
    }
    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

    // The bus address ("unix:path=…").
    const std::string& address() const { return address_; }

    // Environment for peers (secret-tool, …) that should use this bus and HOME.
    std::map<std::string, std::string> env() const {
        const auto root = dir_.path();
        return {{"DBUS_SESSION_BUS_ADDRESS", address_},
                {"HOME", (root / "home").string()},
                {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                {"XDG_CONFIG_HOME", (root / "config").string()},
                {"XDG_DATA_HOME", (root / "data").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()}};
    }

    // Stops the bus (and the keyring on it), as when the bus daemon restarts.
    void stop() {
        keyring_.reset();
        bus_.reset();
    }

    // Points this process's session bus at the private one.
    void useInThisProcess() const { ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

    // What `secret-tool lookup service S account A` prints (the secret's bytes), or nothing
    // when it finds no item.
    std::optional<std::string> lookup(const std::string& service, const std::string& account) {
        const auto out = dir_.path() / "lookup.out";
        const int rc = Process::run(
            {"secret-tool", "lookup", "service", service, "account", account}, env(), out.string());
        if (rc != 0) {
            return std::nullopt;
        }
        return readFile(out);
    }

    // Stores an item with `secret-tool store` (the secret taken from a file, not a pipe).
    bool store(const std::string& service, const std::string& account, const std::string& secret) {
        const auto in = dir_.path() / "secret.in";
        writeFile(in, secret);
        const int rc = Process::run(
            {"/bin/sh", "-c",
             "exec secret-tool store --label \"$1\" service \"$2\" account \"$3\" < \"$4\"", "sh",
             "test item", service, account, in.string()},
            env());
        std::filesystem::remove(in);
        return rc == 0;
    }

    // How many items carry exactly these service and account attributes.
    int count(const std::string& service, const std::string& account) {
        const auto out = dir_.path() / "search.out";
        Process::run({"secret-tool", "search", "--all", "service", service, "account", account},
                     env(), out.string());
        std::istringstream lines(readFile(out));
        int items = 0;
        for (std::string line; std::getline(lines, line);) {
            items += line.rfind("[/", 0) == 0 ? 1 : 0;
        }
        return items;
    }

  private:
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

    bool busAnswers() {
        return Process::run({"dbus-send", "--bus=" + address_, "--print-reply",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.GetId"}) == 0;
    }

    bool nameHasOwner(const std::string& name) {
        const auto out = dir_.path() / "owner.out";
        Process::run(
            {"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name},
            {}, out.string());
        return readFile(out).find("boolean true") != std::string::npos;
    }

    template <typename Ready>
    static bool waitFor(Ready ready) {
        for (int i = 0; i < 500; ++i) {
            if (ready()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir_;
    std::string address_;
    std::unique_ptr<Process> bus_;
    std::unique_ptr<Process> keyring_;
};
