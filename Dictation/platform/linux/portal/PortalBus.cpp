#include "Dictation/platform/linux/portal/PortalBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "Dictation/base/Log.h"
#include "DictationKit/PortalNames.h"

namespace {

// GLib holds these while a call, a signal subscription or a posted task is under way and frees
// them with the matching destroy function.
template <class T>
gpointer handOver(std::unique_ptr<T> owned) {
    return owned.release();
}

template <class T>
void takeBack(gpointer data) {
    const std::unique_ptr<T> owned(static_cast<T*>(data));
}

std::string message(const GError* error) {
    return error != nullptr ? error->message : "unknown error";
}

struct PostedTask {
    PortalBus* bus;
    PortalBus::Task task;
};

struct SignalData {
    PortalBus::Signal signal;
};

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
              GVariant* parameters, gpointer data) {
    const PortalBus::Signal signal = static_cast<SignalData*>(data)->signal;
    signal(parameters);
}

}  // namespace

struct PortalBus::Call {
    PortalBus* bus;
    Reply reply;
};

PortalBus::PortalBus(std::string address)
    : address_(std::move(address)),
      context_(g_main_context_new()),
      cancellable_(g_cancellable_new()),
      thread_([this] { serve(); }) {}

PortalBus::~PortalBus() {
    post([](PortalBus& bus) { g_main_loop_quit(bus.loop_); });
    // Nothing under way is awaited any more, not even a connection that does not come up.
    g_cancellable_cancel(cancellable_);
    thread_.join();
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
}

void PortalBus::post(Task task) {
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<PostedTask*>(data);
            posted->task(*posted->bus);
            return G_SOURCE_REMOVE;
        },
        handOver(std::make_unique<PostedTask>(PostedTask{this, std::move(task)})),
        takeBack<PostedTask>);
}

void PortalBus::serve() {
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    connect();
    g_main_loop_run(loop_);
    finish();
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_pop_thread_default(context_);
}

void PortalBus::connect() {
    GError* error = nullptr;
    const std::string address = address_.empty() ? sessionAddress() : address_;
    if (!address.empty()) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable_, &error);
    }
    if (connection_ == nullptr) {
        // Cancelled: this object went before its connection was made, which is no news.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            log("portal: no session bus (" + (address.empty() ? "none is set" : message(error)) +
                ")");
        }
        g_clear_error(&error);
        return;
    }
    nameWatch_ = g_bus_watch_name_on_connection(
        connection_, portalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* bus = static_cast<PortalBus*>(data);
            bus->portalSeen_ = true;
            if (std::exchange(bus->portalLost_, false) && bus->returned_) {
                bus->returned_();
            }
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* bus = static_cast<PortalBus*>(data);
            if (bus->portalSeen_) {
                bus->portalLost_ = true;
                if (bus->vanished_) {
                    bus->vanished_();
                }
            }
            bus->portalSeen_ = false;
        },
        this, nullptr);
}

// After the loop: the calls under way are cancelled and their callbacks run, the subscriptions
// end, and what was sent (a session's Close) leaves before the connection goes.
void PortalBus::finish() {
    g_cancellable_cancel(cancellable_);
    while (outstanding_ > 0) {
        g_main_context_iteration(context_, TRUE);
    }
    if (connection_ != nullptr) {
        for (const unsigned id : subscriptions_) {
            g_dbus_connection_signal_unsubscribe(connection_, id);
        }
        subscriptions_.clear();
        if (nameWatch_ != 0) {
            g_bus_unwatch_name(nameWatch_);
        }
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

std::string PortalBus::sessionAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return "";
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return "";
    }
    return "unix:path=" + socket;
}

std::string PortalBus::uniqueName() const {
    const gchar* name =
        connection_ != nullptr ? g_dbus_connection_get_unique_name(connection_) : nullptr;
    return name != nullptr ? name : "";
}

void PortalBus::createSession(const char* interface, const std::string& sessionToken,
                              Response response) {
    request(
        interface, "CreateSession",
        [&sessionToken](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            return g_variant_new("(a{sv})", &options);
        },
        std::move(response));
}

std::string PortalBus::newToken() {
    return "talvex" + std::to_string(++tokens_);
}

void PortalBus::callDone(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Call> call(static_cast<Call*>(data));
    --call->bus->outstanding_;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Cancelled: the bus is stopping and nobody waits for the answer any more.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        call->reply(reply, reply != nullptr ? std::string() : message(error));
    }
    g_clear_error(&error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
}

void PortalBus::call(const std::string& path, const char* interface, const char* method,
                     GVariant* args, Reply reply) {
    if (g_cancellable_is_cancelled(cancellable_)) {
        g_variant_unref(g_variant_ref_sink(args));
        return;
    }
    if (connection_ == nullptr) {
        g_variant_unref(g_variant_ref_sink(args));
        reply(nullptr, "no session bus");
        return;
    }
    ++outstanding_;
    g_dbus_connection_call(connection_, portalName, path.c_str(), interface, method, args, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable_, callDone,
                           handOver(std::make_unique<Call>(Call{this, std::move(reply)})));
}

void PortalBus::send(const std::string& path, const char* interface, const char* method,
                     GVariant* args) {
    if (connection_ == nullptr) {
        if (args != nullptr) {
            g_variant_unref(g_variant_ref_sink(args));
        }
        return;
    }
    g_dbus_connection_call(connection_, portalName, path.c_str(), interface, method, args, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

void PortalBus::request(const char* interface, const char* method,
                        const std::function<GVariant*(const std::string& token)>& args,
                        Response response) {
    if (connection_ == nullptr) {
        response(2, nullptr, "no session bus");
        return;
    }
    // The answer is awaited before the call leaves, so that none can go by unseen.
    const std::string token = newToken();
    const std::string path = PortalNames::requestPath(uniqueName(), token);
    auto shared = std::make_shared<Response>(std::move(response));
    auto subscription = std::make_shared<unsigned>(0);
    const auto answer = [this, shared, subscription](std::uint32_t code, GVariant* results,
                                                     const std::string& error) {
        if (!*shared) {
            return;  // answered already
        }
        unsubscribe(*subscription);
        const Response once = std::exchange(*shared, nullptr);
        once(code, results, error);
    };
    const auto follow = [this, answer, subscription](const std::string& requestPath) {
        *subscription =
            subscribe("org.freedesktop.portal.Request", "Response", requestPath,
                      [answer](GVariant* parameters) {
                          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
                              return;
                          }
                          guint32 code = 2;
                          GVariant* results = nullptr;
                          g_variant_get(parameters, "(u@a{sv})", &code, &results);
                          answer(code, results, "");
                          g_variant_unref(results);
                      });
    };
    follow(path);
    call(portalPath, interface, method, args(token),
         [this, path, shared, answer, follow, subscription](GVariant* reply,
                                                            const std::string& error) {
             if (reply == nullptr) {
                 answer(2, nullptr, error);
                 return;
             }
             // A portal older than the handle_token answers on a path of its own.
             const gchar* handle = nullptr;
             g_variant_get(reply, "(&o)", &handle);
             if (*shared && handle != nullptr && path != handle) {
                 unsubscribe(*subscription);
                 follow(handle);
             }
         });
}

unsigned PortalBus::followSession(const std::string& token, std::function<void()> closed) {
    return subscribe("org.freedesktop.portal.Session", "Closed",
                     PortalNames::sessionPath(uniqueName(), token),
                     [closed = std::move(closed)](GVariant*) { closed(); });
}

unsigned PortalBus::subscribe(const char* interface, const char* member, const std::string& path,
                              Signal signal) {
    if (connection_ == nullptr) {
        return 0;
    }
    const unsigned id = g_dbus_connection_signal_subscribe(
        connection_, portalName, interface, member, path.empty() ? nullptr : path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
        handOver(std::make_unique<SignalData>(SignalData{std::move(signal)})),
        takeBack<SignalData>);
    subscriptions_.insert(id);
    return id;
}

void PortalBus::unsubscribe(unsigned id) {
    if (subscriptions_.erase(id) > 0 && connection_ != nullptr) {
        g_dbus_connection_signal_unsubscribe(connection_, id);
    }
}

void PortalBus::onVanished(std::function<void()> vanished, std::function<void()> returned) {
    vanished_ = std::move(vanished);
    returned_ = std::move(returned);
}
