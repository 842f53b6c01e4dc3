#include "Dictation/platform/linux/LogindWake.h"

#include <gio/gio.h>

#include "Dictation/base/Log.h"
#include "DictationKit/Dispatch.h"

namespace {

struct SignalContext {
    MainQueue* main;
    std::weak_ptr<void> handler;
    std::function<void()> post;
};

void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        return;
    }
    gboolean sleeping = TRUE;
    g_variant_get(parameters, "(b)", &sleeping);
    if (!sleeping) {
        static_cast<SignalContext*>(data)->post();
    }
}

}  // namespace

LogindWake::LogindWake(MainQueue& main, std::string busAddress)
    : main_(main), busAddress_(std::move(busAddress)), thread_([this] { listen(); }) {}

LogindWake::~LogindWake() {
    stopping_.store(true);
    thread_.join();
}

void LogindWake::onWake(std::function<void()> handler) {
    handler_->run = std::move(handler);
}

void LogindWake::listen() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus =
        busAddress_.empty()
            ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
            : g_dbus_connection_new_for_address_sync(
                  busAddress_.c_str(),
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, &error);
    if (bus == nullptr) {
        log(std::string("wake notification off: no system bus (") +
            (error != nullptr ? error->message : "unknown") + ")");
        g_clear_error(&error);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        return;
    }
    // GLib's shared system-bus connection ends the process when it closes (the bus restarting):
    // the wake notification is not worth the application.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    std::weak_ptr<Handler> weak = handler_;
    SignalContext signal{&main_, {}, [this, weak] {
                             main_.async([weak] {
                                 const auto handler = weak.lock();
                                 if (handler && handler->run) {
                                     handler->run();
                                 }
                             });
                         }};
    // Only logind itself: the sender is matched by its well-known name.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPrepareForSleep, &signal,
        nullptr);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // The destructor asks the loop to stop; a check every 50 ms covers a request that came
    // before the loop ran.
    GSource* watch = g_timeout_source_new(50);
    g_source_set_callback(
        watch,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<LogindWake*>(data);
            if (self->stopping_.load()) {
                g_main_loop_quit(self->loop_.load());
            }
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(watch, context);
    loop_.store(loop);
    // Process the subscription's match rule before saying we listen.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    listening_.store(true);
    if (!stopping_.load()) {
        g_main_loop_run(loop);
    }
    g_source_destroy(watch);
    g_source_unref(watch);
    loop_.store(nullptr);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_loop_unref(loop);
    g_object_unref(bus);
    // Let the unsubscription's pending work finish before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}
