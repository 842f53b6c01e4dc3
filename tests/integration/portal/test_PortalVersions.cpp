// The portal's interface versions read at start-up: from a portal that has both interfaces or one
// of them, and an empty answer without a portal or without a bus.
#include "Dictation/platform/linux/portal/PortalVersions.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "Dictation/platform/linux/portal/PortalBus.h"

#include "Dictation/platform/linux/wayland/PlatformSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/PortalStandIn.h"
#include "tests/support/SecretService.h"

namespace {

using Versions = std::map<std::string, std::uint32_t>;

TEST(PortalVersions, NamesEachInterfaceThePortalOffersWithItsVersion) {
    struct Case {
        const char* name;
        PortalStandIn::Options options;
        Versions versions;
    };
    const Case cases[] = {
        {"both", {}, {{"GlobalShortcuts", 1}, {"RemoteDesktop", 2}}},
        {"no GlobalShortcuts", {.globalShortcuts = false}, {{"RemoteDesktop", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecretService bus(false);
        PortalStandIn portal(PORTAL_STANDIN, bus.address(), c.options);
        EXPECT_EQ(PortalVersions::query(bus.address()), c.versions);
    }
}

TEST(PortalVersions, NoPortalOrNoBusGivesNone) {
    SecretService bus(false);
    EXPECT_EQ(PortalVersions::query(bus.address()), Versions{});
    TempDir nowhere;
    EXPECT_EQ(PortalVersions::query("unix:path=" + (nowhere.path() / "no-bus").string()),
              Versions{});
}

TEST(PortalVersions, AWaylandSessionsFactsCarryThePortalsVersions) {
    SecretService bus(false);
    PortalStandIn portal(PORTAL_STANDIN, bus.address(), {});
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", "talvex-test-no-compositor", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    EXPECT_EQ(PlatformSession::detect().portalVersions,
              (Versions{{"GlobalShortcuts", 1}, {"RemoteDesktop", 2}}));
    // An X11 session asks no portal.
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    EXPECT_EQ(PlatformSession::detect().portalVersions, Versions{});
}

// Sets or unsets an environment variable for its lifetime, then puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A listening Unix socket at `path`, as a bus daemon leaves in the runtime folder.
int listeningSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        ADD_FAILURE() << "no socket at " << path;
    }
    return fd;
}

TEST(PortalVersions, TheSessionBusIsTheEnvironmentsOrTheRuntimeFoldersSocketAndNoOther) {
    TempDir withSocket;
    const std::string socket = (withSocket.path() / "bus").string();
    const int fd = listeningSocket(socket);
    TempDir withFile;
    std::ofstream(withFile.path() / "bus") << "not a socket";
    TempDir empty;
    struct Case {
        const char* name;
        std::optional<std::string> address;
        std::optional<std::string> runtime;
        std::string expected;
    };
    const Case cases[] = {
        {"named", "unix:path=/somewhere/bus", withSocket.path().string(),
         "unix:path=/somewhere/bus"},
        {"runtime socket", std::nullopt, withSocket.path().string(), "unix:path=" + socket},
        {"runtime file", std::nullopt, withFile.path().string(), ""},
        {"empty runtime", std::nullopt, empty.path().string(), ""},
        {"nothing", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(PortalBus::sessionAddress(), c.expected);
        if (c.expected.empty()) {
            // Without a bus nothing is started: no portal, at once.
            EXPECT_EQ(PortalVersions::query(), Versions{});
        }
    }
    ::close(fd);
}

}  // namespace
