#include "tests/support/mutter/MutterKeys.h"

#include <gio/gio.h>

#include <stdexcept>

namespace {

constexpr const char* serviceName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int timeoutMs = 10000;

// An owned GLib error, its message taken into an exception.
[[noreturn]] void fail(const std::string& what, GError* error) {
    std::string message = what;
    if (error != nullptr) {
        message += ": ";
        message += error->message;
        g_error_free(error);
    }
    throw std::runtime_error(message);
}

struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

}  // namespace

struct MutterKeys::Connection {
    GDBusConnection* bus = nullptr;

    explicit Connection(const std::string& address) {
        GError* error = nullptr;
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (bus == nullptr) {
            fail("cannot reach the session bus", error);
        }
    }
    ~Connection() {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Calls `method` and waits for its reply.
    Variant call(const char* path, const char* interface, const char* method, GVariant* parameters,
                 const GVariantType* reply) const {
        GError* error = nullptr;
        GVariant* result =
            g_dbus_connection_call_sync(bus, serviceName, path, interface, method, parameters,
                                        reply, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
        if (result == nullptr) {
            fail(std::string(method) + " failed", error);
        }
        return Variant(result);
    }
};

MutterKeys::MutterKeys(const std::string& busAddress)
    : connection_(std::make_unique<Connection>(busAddress)) {
    const Variant created = connection_->call("/org/gnome/Mutter/RemoteDesktop", serviceName,
                                              "CreateSession", nullptr, G_VARIANT_TYPE("(o)"));
    const gchar* path = nullptr;
    g_variant_get(created.get(), "(&o)", &path);
    session_ = path;
    connection_->call(session_.c_str(), sessionInterface, "Start", nullptr, nullptr);
}

MutterKeys::~MutterKeys() {
    try {
        connection_->call(session_.c_str(), sessionInterface, "Stop", nullptr, nullptr);
    } catch (const std::exception&) {
        // Mutter has gone already (the fixture stopped it first): nothing is left to stop.
    }
}

void MutterKeys::call(const char* method, std::uint32_t value, bool pressed) {
    connection_->call(session_.c_str(), sessionInterface, method,
                      g_variant_new("(ub)", value, pressed ? TRUE : FALSE), nullptr);
}

void MutterKeys::keycode(std::uint32_t code, bool pressed) {
    call("NotifyKeyboardKeycode", code, pressed);
}

void MutterKeys::keysym(std::uint32_t sym, bool pressed) {
    call("NotifyKeyboardKeysym", sym, pressed);
}

void MutterKeys::type(const std::string& text) {
    for (const char c : text) {
        // Printable ASCII keysyms equal their characters; a newline is Return.
        const std::uint32_t sym = c == '\n' ? 0xff0d : static_cast<unsigned char>(c);
        if (c != '\n' && (c < 0x20 || c > 0x7e)) {
            throw std::invalid_argument("MutterKeys::type takes printable ASCII only");
        }
        keysym(sym, true);
        keysym(sym, false);
    }
}
