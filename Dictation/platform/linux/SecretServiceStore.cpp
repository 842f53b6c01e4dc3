#include "Dictation/platform/linux/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>

#include "Dictation/base/Log.h"

namespace {

// Items carry just "service" and "account"; the schema name is not matched, so items written by
// other tools (secret-tool) with the same two attributes are found as well.
const SecretSchema* schema() {
    static const SecretSchema apiKeySchema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &apiKeySchema;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct ListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using List = std::unique_ptr<GList, ListFree>;

// The session bus connection is shared with libsecret. By default the process is ended when
// the bus goes away; a missing key store must never end the application, so switch that off.
// Answers whether there is a session bus at all.
bool sessionBus() {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    const Error error(raw);
    if (bus == nullptr) {
        log(std::string("secret service: no session bus (") + (error ? error->message : "") + ")");
        return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const bool open = !g_dbus_connection_is_closed(bus);
    g_object_unref(bus);
    return open;
}

void logFailure(const char* what, const Error& error) {
    if (error) {
        log(std::string("secret service: ") + what + " failed (" + error->message + ")");
    }
}

}  // namespace

bool SecretServiceStore::exists(const std::string& service, const std::string& account) {
    if (!sessionBus()) {
        return false;
    }
    GError* raw = nullptr;
    const List found(secret_password_search_sync(schema(), SECRET_SEARCH_NONE, nullptr, &raw,
                                                 "service", service.c_str(), "account",
                                                 account.c_str(), nullptr));
    const Error error(raw);
    logFailure("search", error);
    return found != nullptr;
}

std::optional<std::string> SecretServiceStore::read(const std::string& service,
                                                    const std::string& account) {
    if (!sessionBus()) {
        return std::nullopt;
    }
    GError* raw = nullptr;
    const Value value(secret_password_lookup_binary_sync(
        schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(), nullptr));
    const Error error(raw);
    logFailure("read", error);
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

bool SecretServiceStore::add(const std::string& service, const std::string& account,
                             const std::string& secret) {
    if (!sessionBus()) {
        return false;
    }
    const Value value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = service + " " + account;
    GError* raw = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &raw, "service",
        service.c_str(), "account", account.c_str(), nullptr);
    const Error error(raw);
    logFailure("add", error);
    return stored != FALSE;
}

void SecretServiceStore::delete_(const std::string& service, const std::string& account) {
    if (!sessionBus()) {
        return;
    }
    GError* raw = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    const Error error(raw);
    logFailure("delete", error);
}
