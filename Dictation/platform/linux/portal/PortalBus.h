#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

// A private connection to the session bus for talking to the XDG desktop portal
// (org.freedesktop.portal.Desktop), served by a thread of its own with its own GLib main
// context, so that no call ever waits on the caller's thread. Work is posted to that thread and
// runs there in order; everything below `post` is for that thread only.
//
// Requests follow the portal's pattern: the Response signal of the request object is subscribed
// before the method is called (a portal may answer before its reply to the call arrives), with
// the object path made from this connection's unique name and the request's handle_token.
//
// Destroying the bus runs the work posted before it (owners post their sessions' Close there),
// sends what is queued, and stops the thread.
class PortalBus {
  public:
    using Task = std::function<void(PortalBus&)>;
    // The portal's answer: 0 granted, 1 declined by the user, 2 failed (`error` says why when
    // the call itself failed). `results` is the answer's vardict, null when the call failed.
    using Response =
        std::function<void(std::uint32_t code, GVariant* results, const std::string& error)>;
    using Reply = std::function<void(GVariant* reply, const std::string& error)>;
    using Signal = std::function<void(GVariant* parameters)>;

    static constexpr const char* portalName = "org.freedesktop.portal.Desktop";
    static constexpr const char* portalPath = "/org/freedesktop/portal/desktop";

    // `address` empty: the session bus of this process's environment.
    explicit PortalBus(std::string address = {});
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // Runs `task` on the bus thread after the work posted before it. Any thread.
    void post(Task task);

    // The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus where that
    // socket exists; "" otherwise (no bus is ever started for this program's sake).
    static std::string sessionAddress();

    // --- On the bus thread only. ---
    // Null when no bus could be reached (logged once).
    GDBusConnection* connection() const { return connection_; }
    // This connection's unique name (":1.42").
    std::string uniqueName() const;
    // A token unique in this process for handle_token and session_handle_token.
    std::string newToken();
    // Calls a method of the portal at `path`; `reply` gets the reply (borrowed) or the error.
    // `args` is consumed.
    void call(const std::string& path, const char* interface, const char* method, GVariant* args,
              Reply reply);
    // Calls a method and expects no reply (Session.Close).
    void send(const std::string& path, const char* interface, const char* method, GVariant* args);
    // Calls a portal method that answers through a Request: `args(token)` builds the call's
    // arguments with `token` as the options' handle_token; `response` runs once.
    void request(const char* interface, const char* method,
                 const std::function<GVariant*(const std::string& token)>& args, Response response);
    // CreateSession of `interface` (GlobalShortcuts, RemoteDesktop) with `sessionToken` as the
    // session_handle_token; `response` runs once with the session handle in its results.
    void createSession(const char* interface, const std::string& sessionToken, Response response);
    // Follows the Closed signal of the session that a CreateSession with `session_handle_token` =
    // `token` makes, on the session path made from this connection's unique name and `token`:
    // called before CreateSession, so that a session closed at once is seen. The id ends it.
    unsigned followSession(const std::string& token, std::function<void()> closed);
    // Follows a signal of the portal on `path` ("" = any path); the id ends it.
    unsigned subscribe(const char* interface, const char* member, const std::string& path,
                       Signal signal);
    void unsubscribe(unsigned id);
    // Runs `vanished` on this thread whenever the portal's bus name loses its owner, and
    // `returned` when it has one again after that (a restarted portal knows none of the
    // sessions).
    void onVanished(std::function<void()> vanished, std::function<void()> returned = {});

  private:
    struct Call;
    void serve();
    void connect();
    void finish();
    static void callDone(GObject* source, GAsyncResult* result, gpointer data);

    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::set<unsigned> subscriptions_;
    unsigned nameWatch_ = 0;
    std::function<void()> vanished_;
    std::function<void()> returned_;
    bool portalSeen_ = false;
    bool portalLost_ = false;
    int outstanding_ = 0;
    std::uint64_t tokens_ = 0;
    std::thread thread_;
};
