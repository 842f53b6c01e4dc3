#include "Dictation/platform/linux/LogindWake.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "DictationKit/Dispatch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SecretService.h"

namespace {

// Polls a condition that no main-queue task signals, for up to 5 s of real time.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A peer on the private bus that can emit PrepareForSleep, optionally as logind's name.
class Peer {
  public:
    Peer(const std::string& address, bool asLogind) {
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus_ != nullptr && asLogind) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply != nullptr) {
                g_variant_unref(reply);
            }
        }
    }
    ~Peer() {
        if (bus_ != nullptr) {
            g_object_unref(bus_);
        }
    }
    bool connected() const { return bus_ != nullptr; }
    void prepareForSleep(bool sleeping) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }

  private:
    GDBusConnection* bus_ = nullptr;
};

TEST(LogindWake, OnlyLogindsWakeSignalReachesTheHandlerOnTheMainQueue) {
    SecretService bus(false);
    ManualMainQueue main;
    LogindWake wake(main, bus.address());
    int wakes = 0;
    wake.onWake([&] {
        EXPECT_TRUE(main.isMain());
        ++wakes;
    });
    ASSERT_TRUE(eventually([&] { return wake.listening(); }));

    Peer impostor(bus.address(), false);
    Peer logind(bus.address(), true);
    ASSERT_TRUE(impostor.connected() && logind.connected());
    impostor.prepareForSleep(false);  // not from logind: ignored
    logind.prepareForSleep(true);     // going to sleep: nothing yet
    logind.prepareForSleep(false);    // woke up
    ASSERT_TRUE(main.pumpUntil([&] { return wakes == 1; }, 5000));
    main.pumpUntil([] { return false; }, 300);
    EXPECT_EQ(wakes, 1);
}

TEST(LogindWake, NoBusMeansNoWakesAndOneLogLine) {
    LogCapture logs;
    ManualMainQueue main;
    {
        LogindWake wake(main, "unix:path=/nonexistent/bus");
        wake.onWake([] { FAIL() << "no wake without a bus"; });
        eventually([&] { return !logs.lines().empty(); });
        EXPECT_FALSE(wake.listening());
    }
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0].rfind("wake notification off: no system bus", 0), 0u);
}

std::atomic<bool> terminated{false};

// The system bus closing (its daemon restarting) leaves the application running: GLib's shared
// connection would otherwise raise SIGTERM.
TEST(LogindWake, TheSystemBusClosingLeavesTheApplicationRunning) {
    SecretService bus(false);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    const auto previous = std::signal(SIGTERM, [](int) { terminated = true; });
    ManualMainQueue main;
    {
        LogindWake wake(main);
        ASSERT_TRUE(eventually([&] { return wake.listening(); }));
        bus.stop();
        // GLib notices the closed connection at once; give it time to raise the signal.
        eventually([] { return terminated.load(); });
    }
    std::signal(SIGTERM, previous);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_FALSE(terminated.load());
}

}  // namespace
