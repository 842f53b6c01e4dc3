#include "Dictation/platform/linux/portal/PortalVersions.h"

#include <gio/gio.h>

#include <memory>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/portal/PortalBus.h"

namespace PortalVersions {
namespace {

// The first question may start the portal on a bus that activates it; the second finds it up.
constexpr int firstTimeoutMs = 500;
constexpr int secondTimeoutMs = 250;

struct Unref {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};

std::unique_ptr<GDBusConnection, Unref> connect(const std::string& address) {
    GError* error = nullptr;
    const std::string where = address.empty() ? PortalBus::sessionAddress() : address;
    if (where.empty()) {
        return nullptr;
    }
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        where.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return std::unique_ptr<GDBusConnection, Unref>(connection);
}

enum class Answer { version, lacking, silent };

Answer version(GDBusConnection* connection, const char* interface, int timeoutMs,
               std::uint32_t& out) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, "version"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    if (reply == nullptr) {
        const bool silent = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        g_clear_error(&error);
        return silent ? Answer::silent : Answer::lacking;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool isVersion = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32);
    if (isVersion) {
        out = g_variant_get_uint32(value);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return isVersion ? Answer::version : Answer::lacking;
}

}  // namespace

std::map<std::string, std::uint32_t> query(const std::string& address) {
    std::map<std::string, std::uint32_t> versions;
    const auto connection = connect(address);
    if (!connection) {
        log("portal: no session bus, so no desktop portal");
        return versions;
    }
    int timeoutMs = firstTimeoutMs;
    for (const char* name : {"GlobalShortcuts", "RemoteDesktop"}) {
        const std::string interface = std::string("org.freedesktop.portal.") + name;
        std::uint32_t found = 0;
        const Answer answer = version(connection.get(), interface.c_str(), timeoutMs, found);
        if (answer == Answer::silent) {
            log("portal: no desktop portal answers on the session bus");
            versions.clear();
            break;
        }
        if (answer == Answer::version) {
            versions[name] = found;
        }
        timeoutMs = secondTimeoutMs;
    }
    return versions;
}

}  // namespace PortalVersions
