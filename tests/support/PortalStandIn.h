#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// The desktop portal stand-in (tests/support/portal_standin) on a test's private bus, started
// and stopped by process id, and the test's own connection to its control interface. `path` is
// the program (the CMake target portal_standin; pass $<TARGET_FILE:portal_standin>).
class PortalStandIn {
  public:
    struct Options {
        bool decline = false;
        bool globalShortcuts = true;
        // The Wayland display of a KWin the granted keys are typed into as well (KWin must run
        // with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1); empty: they are only recorded.
        std::string keysToKWin = {};
        // The bus of a Mutter whose keyboard also gets the keys (MutterKeySink.h); none when empty.
        std::string keysToMutter = {};
    };
    struct Shortcut {
        std::string id;
        std::string description;
        std::string trigger;
        bool operator==(const Shortcut&) const = default;
    };
    struct Key {
        std::int32_t code;
        std::uint32_t state;
        bool operator==(const Key&) const = default;
    };
    struct Counts {
        std::uint32_t created;
        std::uint32_t closed;
        std::uint32_t binds;
    };

    PortalStandIn(const std::string& path, const std::string& address, Options options)
        : address_(address) {
        std::vector<std::string> argv{path, "--address", address};
        if (options.decline) {
            argv.emplace_back("--decline");
        }
        if (!options.globalShortcuts) {
            argv.emplace_back("--no-global-shortcuts");
        }
        if (!options.keysToKWin.empty()) {
            argv.insert(argv.end(), {"--keys-to-kwin", options.keysToKWin});
        }
        if (!options.keysToMutter.empty()) {
            argv.insert(argv.end(), {"--keys-to-mutter", options.keysToMutter});
        }
        const auto out = dir_.path() / "standin.out";
        process_ = std::make_unique<Process>(argv, std::map<std::string, std::string>{},
                                             out.string(), (dir_.path() / "standin.err").string());
        for (int i = 0; i < 500 && read(out).find("ready") == std::string::npos; ++i) {
            if (!process_->running()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (read(out).find("ready") == std::string::npos) {
            throw std::runtime_error("the portal stand-in did not start: " +
                                     read(dir_.path() / "standin.err"));
        }
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus_ == nullptr) {
            throw std::runtime_error("no connection to the test's bus");
        }
    }
    ~PortalStandIn() {
        if (bus_ != nullptr) {
            g_object_unref(bus_);
        }
    }
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;

    // The portal goes away, as when it crashes.
    void stop() { process_.reset(); }

    // Activated / Deactivated of the shortcut `id`; false when no session binds it.
    bool press(const std::string& id) { return control("Press", g_variant_new("(s)", id.c_str())); }
    bool release(const std::string& id) {
        return control("Release", g_variant_new("(s)", id.c_str()));
    }

    // The portal ends every session itself (their Closed signals), as when a grant is revoked.
    bool closeSessions() { return control("CloseSessions", nullptr); }

    // Whether RemoteDesktop's Start declines a grant it is not given back.
    bool decline(bool declining) {
        return control("Decline", g_variant_new("(b)", declining ? TRUE : FALSE));
    }

    std::vector<Shortcut> shortcuts() {
        std::vector<Shortcut> found;
        GVariant* reply = query("Shortcuts", "(a(sss))");
        if (reply == nullptr) {
            return found;
        }
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(sss))", &iter);
        const gchar* id = nullptr;
        const gchar* description = nullptr;
        const gchar* trigger = nullptr;
        while (g_variant_iter_next(iter, "(&s&s&s)", &id, &description, &trigger)) {
            found.push_back({id, description, trigger});
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return found;
    }

    std::vector<Key> keys() {
        std::vector<Key> found;
        GVariant* reply = query("Keys", "(a(iu))");
        if (reply == nullptr) {
            return found;
        }
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(iu))", &iter);
        std::int32_t code = 0;
        std::uint32_t state = 0;
        while (g_variant_iter_next(iter, "(iu)", &code, &state)) {
            found.push_back({code, state});
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return found;
    }

    // The restore_token of each SelectDevices so far ("" when none was given).
    std::vector<std::string> restoreTokens() {
        std::vector<std::string> found;
        GVariant* reply = query("RestoreTokens", "(as)");
        if (reply == nullptr) {
            return found;
        }
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(as)", &iter);
        const gchar* token = nullptr;
        while (g_variant_iter_next(iter, "&s", &token)) {
            found.emplace_back(token);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return found;
    }

    Counts counts() {
        Counts c{0, 0, 0};
        if (GVariant* reply = query("Counts", "((uuu))")) {
            g_variant_get(reply, "((uuu))", &c.created, &c.closed, &c.binds);
            g_variant_unref(reply);
        }
        return c;
    }

  private:
    GVariant* query(const char* method, const char* type) {
        return g_dbus_connection_call_sync(
            bus_, "org.freedesktop.portal.Desktop", "/app/talvex/test/PortalStandIn",
            "app.talvex.test.PortalStandIn", method, nullptr, G_VARIANT_TYPE(type),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    }
    bool control(const char* method, GVariant* args) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.portal.Desktop", "/app/talvex/test/PortalStandIn",
            "app.talvex.test.PortalStandIn", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (reply == nullptr) {
            return false;
        }
        g_variant_unref(reply);
        return true;
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir_;
    std::string address_;
    std::unique_ptr<Process> process_;
    GDBusConnection* bus_ = nullptr;
};
