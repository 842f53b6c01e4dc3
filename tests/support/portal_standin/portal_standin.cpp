// A stand-in for the XDG desktop portal on a test's private session bus: it owns
// org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts (version 1)
// and org.freedesktop.portal.RemoteDesktop (version 2) at /org/freedesktop/portal/desktop, with
// Request and Session objects, their Response and Closed signals and Close methods, as the real
// portal has them. The real portal asks the user in a dialog; this one answers at once, as the
// options say, and answers each request with its Response signal before the method's own reply
// (a caller that subscribes to the Response only after the reply misses it).
//
// A test drives and reads it through app.talvex.test.PortalStandIn at
// /app/talvex/test/PortalStandIn:
// - Press(s id), Release(s id): emit Activated / Deactivated of the shortcut `id` to its session;
// - Shortcuts() -> a(sss): the live session's shortcuts (id, description, preferred trigger);
// - Keys() -> a(iu): every key the RemoteDesktop sessions sent (evdev code, state);
// - RestoreTokens() -> as: the restore_token of each SelectDevices ("" when none was given);
// - Counts() -> (uuu): sessions created, sessions closed (by either side), BindShortcuts calls;
// - Decline(b): whether Start declines from now on (as --decline);
// - CloseSessions(): the portal ends every session itself (Closed), as when a grant is revoked.
//
// Usage: portal_standin [--address ADDRESS] [--decline] [--no-global-shortcuts]
//                       [--keys-to-mutter ADDRESS] [--keys-to-kwin WAYLAND_DISPLAY]
//   --address: the bus (default $DBUS_SESSION_BUS_ADDRESS)
//   --decline: RemoteDesktop's Start answers 1 (the user declined) unless a restore token it
//              issued is given
//   --no-global-shortcuts: the portal has no GlobalShortcuts interface
//   --keys-to-mutter: the keyboard's keys are also pressed in the Mutter whose own services are
//                     on that bus (MutterKeySink.h), as GNOME's portal presses them
//   --keys-to-kwin: the keyboard's keys are also typed into the KWin at that display
//                   (KWinKeySink.h), as KDE's portal types them
// Prints "ready" on standard output once it owns the name; SIGTERM ends it.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/portal_standin/KWinKeySink.h"
#include "tests/support/portal_standin/KeySink.h"
#include "tests/support/portal_standin/MutterKeySink.h"

namespace {

constexpr const char* desktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* controlPath = "/app/talvex/test/PortalStandIn";

constexpr const char* introspection = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keycode" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response">
      <arg type="u" name="response"/>
      <arg type="a{sv}" name="results"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed">
      <arg type="a{sv}" name="details"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="app.talvex.test.PortalStandIn">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Release"><arg type="s" name="id" direction="in"/></method>
    <method name="Shortcuts"><arg type="a(sss)" name="shortcuts" direction="out"/></method>
    <method name="Keys"><arg type="a(iu)" name="keys" direction="out"/></method>
    <method name="RestoreTokens"><arg type="as" name="tokens" direction="out"/></method>
    <method name="Counts"><arg type="(uuu)" name="counts" direction="out"/></method>
    <method name="Decline"><arg type="b" name="decline" direction="in"/></method>
    <method name="CloseSessions"/>
  </interface>
</node>
)xml";

// Keeps the keys for the test (Keys()).
class RecordingSink final : public KeySink {
  public:
    void key(std::int32_t evdevCode, std::uint32_t state) override {
        keys.emplace_back(evdevCode, state);
    }
    std::vector<std::pair<std::int32_t, std::uint32_t>> keys;
};

struct Shortcut {
    std::string id;
    std::string description;
    std::string trigger;
};

struct Session {
    enum class Kind { shortcuts, remoteDesktop } kind = Kind::shortcuts;
    std::string owner;  // the caller's unique name
    unsigned registration = 0;
    std::vector<Shortcut> shortcuts;
    bool keyboardSelected = false;
    bool started = false;
};

struct StandIn {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    bool decline = false;
    bool globalShortcuts = true;
    std::map<std::string, Session> sessions;  // by object path
    std::set<std::string> issuedTokens;
    std::vector<std::string> restoreTokens;
    std::unique_ptr<KeySink> sink = std::make_unique<RecordingSink>();
    RecordingSink* recording = nullptr;
    // Sinks that also get every key: a compositor's keyboard.
    std::vector<std::unique_ptr<KeySink>> forwards;
    std::uint32_t created = 0;
    std::uint32_t closed = 0;
    std::uint32_t binds = 0;
    std::uint64_t serial = 0;
    std::string lastShortcutSession;
};

std::string senderPart(const std::string& unique) {
    std::string part = unique.substr(unique.starts_with(':') ? 1 : 0);
    for (char& c : part) {
        if (c == '.') {
            c = '_';
        }
    }
    return part;
}

std::string option(GVariant* options, const char* key) {
    const gchar* value = nullptr;
    if (options != nullptr && g_variant_lookup(options, key, "&s", &value) && value != nullptr) {
        return value;
    }
    return "";
}

std::string objectPath(StandIn& s, const char* kind, const std::string& sender, std::string token) {
    if (token.empty()) {
        token = "standin" + std::to_string(++s.serial);
    }
    return std::string(desktopPath) + "/" + kind + "/" + senderPart(sender) + "/" + token;
}

// Answers a request: its Response signal to the caller first, then the method's reply.
void respond(StandIn& s, GDBusMethodInvocation* invocation, const std::string& sender,
             GVariant* options, std::uint32_t code, GVariant* results) {
    const std::string path = objectPath(s, "request", sender, option(options, "handle_token"));
    g_dbus_connection_emit_signal(s.bus, sender.c_str(), path.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

GVariant* emptyResults() {
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

void sessionCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                 const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    StandIn& s = *static_cast<StandIn*>(data);
    const auto found = s.sessions.find(path);
    if (std::string(method) != "Close" || found == s.sessions.end() ||
        found->second.owner != sender) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "not this caller's session");
        return;
    }
    g_dbus_connection_unregister_object(s.bus, found->second.registration);
    s.sessions.erase(found);
    ++s.closed;
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* sessionProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer) {
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable sessionVTable{sessionCall, sessionProperty, nullptr, {}};

std::string createSession(StandIn& s, const std::string& sender, GVariant* options,
                          Session::Kind kind) {
    const std::string path =
        objectPath(s, "session", sender, option(options, "session_handle_token"));
    Session session;
    session.kind = kind;
    session.owner = sender;
    session.registration = g_dbus_connection_register_object(
        s.bus, path.c_str(),
        g_dbus_node_info_lookup_interface(s.node, "org.freedesktop.portal.Session"), &sessionVTable,
        &s, nullptr, nullptr);
    s.sessions[path] = session;
    ++s.created;
    return path;
}

// The caller's own session of that kind at `path`, or null.
Session* ownSession(StandIn& s, const std::string& sender, const gchar* path, Session::Kind kind) {
    const auto found = s.sessions.find(path);
    if (found == s.sessions.end() || found->second.owner != sender || found->second.kind != kind) {
        return nullptr;
    }
    return &found->second;
}

void refuse(GDBusMethodInvocation* invocation, const char* why) {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.AccessDenied", why);
}

GVariant* shortcutsVariant(const std::vector<Shortcut>& shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& shortcut : shortcuts) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "description",
                              g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(&options, "{sv}", "trigger_description",
                              g_variant_new_string(shortcut.trigger.c_str()));
        g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &options);
    }
    return g_variant_builder_end(&list);
}

GVariant* withShortcuts(const std::vector<Shortcut>& shortcuts) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutsVariant(shortcuts));
    return g_variant_builder_end(&results);
}

void globalShortcutsCall(StandIn& s, const std::string& sender, const std::string& method,
                         GVariant* args, GDBusMethodInvocation* invocation) {
    if (method == "CreateSession") {
        GVariant* options = g_variant_get_child_value(args, 0);
        const std::string session = createSession(s, sender, options, Session::Kind::shortcuts);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "session_handle",
                              g_variant_new_string(session.c_str()));
        respond(s, invocation, sender, options, 0, g_variant_builder_end(&results));
        g_variant_unref(options);
        return;
    }
    const gchar* path = nullptr;
    g_variant_get_child(args, 0, "&o", &path);
    Session* session = ownSession(s, sender, path, Session::Kind::shortcuts);
    if (session == nullptr) {
        refuse(invocation, "not this caller's shortcuts session");
        return;
    }
    GVariant* options = g_variant_get_child_value(args, g_variant_n_children(args) - 1);
    if (method == "BindShortcuts") {
        ++s.binds;
        GVariantIter* iter = nullptr;
        g_variant_get_child(args, 1, "a(sa{sv})", &iter);
        const gchar* id = nullptr;
        GVariant* shortcutOptions = nullptr;
        session->shortcuts.clear();
        while (g_variant_iter_next(iter, "(&s@a{sv})", &id, &shortcutOptions)) {
            session->shortcuts.push_back({id, option(shortcutOptions, "description"),
                                          option(shortcutOptions, "preferred_trigger")});
            g_variant_unref(shortcutOptions);
        }
        g_variant_iter_free(iter);
        s.lastShortcutSession = path;
        respond(s, invocation, sender, options, 0, withShortcuts(session->shortcuts));
    } else {  // ListShortcuts
        respond(s, invocation, sender, options, 0, withShortcuts(session->shortcuts));
    }
    g_variant_unref(options);
}

void remoteDesktopCall(StandIn& s, const std::string& sender, const std::string& method,
                       GVariant* args, GDBusMethodInvocation* invocation) {
    if (method == "CreateSession") {
        GVariant* options = g_variant_get_child_value(args, 0);
        const std::string session = createSession(s, sender, options, Session::Kind::remoteDesktop);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "session_handle",
                              g_variant_new_string(session.c_str()));
        respond(s, invocation, sender, options, 0, g_variant_builder_end(&results));
        g_variant_unref(options);
        return;
    }
    const gchar* path = nullptr;
    g_variant_get_child(args, 0, "&o", &path);
    Session* session = ownSession(s, sender, path, Session::Kind::remoteDesktop);
    if (session == nullptr) {
        refuse(invocation, "not this caller's remote desktop session");
        return;
    }
    if (method == "NotifyKeyboardKeycode") {
        if (!session->started || !session->keyboardSelected) {
            refuse(invocation, "no keyboard granted to this session");
            return;
        }
        std::int32_t keycode = 0;
        std::uint32_t state = 0;
        g_variant_get(args, "(&oa{sv}iu)", nullptr, nullptr, &keycode, &state);
        s.sink->key(keycode, state);
        for (const auto& forward : s.forwards) {
            forward->key(keycode, state);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    GVariant* options = g_variant_get_child_value(args, g_variant_n_children(args) - 1);
    if (method == "SelectDevices") {
        std::uint32_t types = 0;
        g_variant_lookup(options, "types", "u", &types);
        session->keyboardSelected = (types & 1U) != 0;
        s.restoreTokens.push_back(option(options, "restore_token"));
        respond(s, invocation, sender, options, 0, emptyResults());
    } else {  // Start
        const std::string restored = s.restoreTokens.empty() ? "" : s.restoreTokens.back();
        const bool granted = !s.decline || s.issuedTokens.contains(restored);
        if (!granted) {
            respond(s, invocation, sender, options, 1, emptyResults());
        } else {
            session->started = true;
            // A token is good once: the grant it restores gets a new one.
            s.issuedTokens.erase(restored);
            const std::string token = "standin-grant-" + std::to_string(++s.serial);
            s.issuedTokens.insert(token);
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&results, "{sv}", "devices",
                                  g_variant_new_uint32(session->keyboardSelected ? 1U : 0U));
            g_variant_builder_add(&results, "{sv}", "restore_token",
                                  g_variant_new_string(token.c_str()));
            respond(s, invocation, sender, options, 0, g_variant_builder_end(&results));
        }
    }
    g_variant_unref(options);
}

void emitShortcut(StandIn& s, GDBusMethodInvocation* invocation, const char* id,
                  const char* signal) {
    for (const auto& [path, session] : s.sessions) {
        for (const Shortcut& shortcut : session.shortcuts) {
            if (shortcut.id == id) {
                g_dbus_connection_emit_signal(
                    s.bus, session.owner.c_str(), desktopPath,
                    "org.freedesktop.portal.GlobalShortcuts", signal,
                    g_variant_new("(ost@a{sv})", path.c_str(), id,
                                  static_cast<guint64>(g_get_monotonic_time() / 1000),
                                  emptyResults()),
                    nullptr);
                g_dbus_method_invocation_return_value(invocation, nullptr);
                return;
            }
        }
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                               "no session binds that shortcut");
}

void controlCall(StandIn& s, const std::string& method, GVariant* args,
                 GDBusMethodInvocation* invocation) {
    if (method == "Press" || method == "Release") {
        const gchar* id = nullptr;
        g_variant_get(args, "(&s)", &id);
        emitShortcut(s, invocation, id, method == "Press" ? "Activated" : "Deactivated");
    } else if (method == "Shortcuts") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
        const auto found = s.sessions.find(s.lastShortcutSession);
        if (found != s.sessions.end()) {
            for (const Shortcut& shortcut : found->second.shortcuts) {
                g_variant_builder_add(&list, "(sss)", shortcut.id.c_str(),
                                      shortcut.description.c_str(), shortcut.trigger.c_str());
            }
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &list));
    } else if (method == "Keys") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(iu)"));
        for (const auto& [code, state] : s.recording->keys) {
            g_variant_builder_add(&list, "(iu)", code, state);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(iu))", &list));
    } else if (method == "RestoreTokens") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const std::string& token : s.restoreTokens) {
            g_variant_builder_add(&list, "s", token.c_str());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (method == "CloseSessions") {
        for (const auto& [path, session] : s.sessions) {
            g_dbus_connection_emit_signal(s.bus, session.owner.c_str(), path.c_str(),
                                          "org.freedesktop.portal.Session", "Closed",
                                          g_variant_new("(@a{sv})", emptyResults()), nullptr);
            g_dbus_connection_unregister_object(s.bus, session.registration);
            ++s.closed;
        }
        s.sessions.clear();
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "Decline") {
        gboolean decline = FALSE;
        g_variant_get(args, "(b)", &decline);
        s.decline = decline != FALSE;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {  // Counts
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("((uuu))", s.created, s.closed, s.binds));
    }
}

void desktopCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                 const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                 gpointer data) {
    StandIn& s = *static_cast<StandIn*>(data);
    const std::string name = interface;
    if (name == "org.freedesktop.portal.GlobalShortcuts") {
        globalShortcutsCall(s, sender, method, args, invocation);
    } else if (name == "org.freedesktop.portal.RemoteDesktop") {
        remoteDesktopCall(s, sender, method, args, invocation);
    } else {
        controlCall(s, method, args, invocation);
    }
}

GVariant* desktopProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                          const gchar* property, GError**, gpointer) {
    const std::string name = interface;
    if (std::string(property) == "AvailableDeviceTypes") {
        return g_variant_new_uint32(7);  // keyboard, pointer, touchscreen
    }
    return g_variant_new_uint32(name == "org.freedesktop.portal.GlobalShortcuts" ? 1 : 2);
}

const GDBusInterfaceVTable desktopVTable{desktopCall, desktopProperty, nullptr, {}};

// A client that leaves the bus leaves its sessions with it.
void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    StandIn& s = *static_cast<StandIn*>(data);
    const gchar* name = nullptr;
    const gchar* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, nullptr, &newOwner);
    if (name[0] != ':' || newOwner[0] != '\0') {
        return;
    }
    for (auto it = s.sessions.begin(); it != s.sessions.end();) {
        if (it->second.owner == name) {
            g_dbus_connection_unregister_object(s.bus, it->second.registration);
            it = s.sessions.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    StandIn state;
    state.recording = static_cast<RecordingSink*>(state.sink.get());
    std::string address;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--decline") {
            state.decline = true;
        } else if (arg == "--no-global-shortcuts") {
            state.globalShortcuts = false;
        } else if (arg == "--keys-to-mutter" && i + 1 < argc) {
            try {
                state.forwards.push_back(mutterKeySink(argv[++i]));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "portal_standin: no Mutter keyboard: %s\n", e.what());
                return 1;
            }
        } else if (arg == "--keys-to-kwin" && i + 1 < argc) {
            auto kwin = KWinKeySink::open(argv[++i]);
            if (!kwin) {
                std::fprintf(stderr, "portal_standin: no fake input on KWin at %s\n", argv[i]);
                return 1;
            }
            state.forwards.push_back(std::move(kwin));
        } else {
            std::fprintf(stderr, "portal_standin: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    GError* error = nullptr;
    if (address.empty()) {
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (session != nullptr) {
            address = session;
            g_free(session);
        }
        g_clear_error(&error);
    }
    state.bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (state.bus == nullptr) {
        std::fprintf(stderr, "portal_standin: no bus: %s\n", error->message);
        return 1;
    }
    state.node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    std::vector<const char*> interfaces{"org.freedesktop.portal.RemoteDesktop"};
    if (state.globalShortcuts) {
        interfaces.push_back("org.freedesktop.portal.GlobalShortcuts");
    }
    for (const char* interface : interfaces) {
        g_dbus_connection_register_object(state.bus, desktopPath,
                                          g_dbus_node_info_lookup_interface(state.node, interface),
                                          &desktopVTable, &state, nullptr, nullptr);
    }
    g_dbus_connection_register_object(
        state.bus, controlPath,
        g_dbus_node_info_lookup_interface(state.node, "app.talvex.test.PortalStandIn"),
        &desktopVTable, &state, nullptr, nullptr);
    g_dbus_connection_signal_subscribe(state.bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                       "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onNameOwnerChanged, &state,
                                       nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        state.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* no queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    std::uint32_t result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    if (result != 1) {
        std::fprintf(stderr, "portal_standin: could not own org.freedesktop.portal.Desktop\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(state.node);
    g_object_unref(state.bus);
    return 0;
}
