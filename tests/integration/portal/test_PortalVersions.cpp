// The portal's interface versions read at start-up: from a portal that has both interfaces or one
// of them, and an empty answer without a portal or without a bus.
#include "Dictation/platform/linux/portal/PortalVersions.h"

#include <cstdlib>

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

}  // namespace
