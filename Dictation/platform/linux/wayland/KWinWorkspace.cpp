#include "Dictation/platform/linux/wayland/KWinWorkspace.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/wayland/KWinScripts.h"

namespace {

struct Unref {
    void operator()(GDBusConnection* p) const { g_object_unref(p); }
    void operator()(GMainContext* p) const { g_main_context_unref(p); }
    void operator()(GMainLoop* p) const { g_main_loop_unref(p); }
    void operator()(GVariant* p) const { g_variant_unref(p); }
    void operator()(GError* p) const { g_error_free(p); }
    void operator()(GDBusNodeInfo* p) const { g_dbus_node_info_unref(p); }
    void operator()(gchar* p) const { g_free(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

constexpr const char* kwinName = "org.kde.KWin";
constexpr const char* focusPlugin = "talvex-focus";
constexpr const char* activationPlugin = "talvex-activate";
// KWin answers its D-Bus calls at once; a KWin that does not is treated as gone.
constexpr int callTimeoutMs = 2000;
constexpr guint focusRetryMs = 250;
constexpr int focusAttemptsMax = 120;

constexpr const char* introspection = R"XML(<node>
  <interface name="app.talvex.KWinWindows">
    <method name="active">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="i" direction="in"/>
    </method>
    <method name="windows"><arg type="s" direction="in"/></method>
    <method name="pendingActivation"><arg type="i" direction="out"/></method>
    <method name="activated"><arg type="i" direction="in"/><arg type="b" direction="in"/></method>
  </interface>
</node>)XML";

std::string message(const GError* error) {
    return error != nullptr ? error->message : "unknown";
}

// Writes `text` to a new file readable by this user alone.
bool writePrivate(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

// A private folder (0700) for the scripts: in the user's runtime folder when there is one.
std::filesystem::path makePrivateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = std::string(runtime != nullptr && *runtime != '\0' ? runtime : "/tmp") +
                          "/talvex-kwin-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace

// The D-Bus side, on its own thread and GLib main context.
class KWinWorkspace::Bus {
  public:
    Bus(Reports& reports, std::string address)
        : reports_(reports),
          address_(std::move(address)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_.get(), FALSE)) {}
    ~Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Runs until quit(); on the thread.
    void serve();
    // Any thread: ends serve().
    void quit() {
        post(
            +[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_.get());
    }
    // Any thread: loads the activation script, which asks for reports_.pendingActivation.
    void requestActivation() {
        post(
            +[](gpointer data) -> gboolean {
                auto* bus = static_cast<Bus*>(data);
                const auto problem = bus->runScript(activationPlugin, bus->folder_ / "activate.js");
                if (!problem.empty()) {
                    log("KWin did not activate a window: " + problem);
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    // Queues `callback` on the thread's context, never running it on the caller's thread.
    void post(GSourceFunc callback, gpointer data) {
        GSource* source = g_idle_source_new();
        g_source_set_callback(source, callback, data, nullptr);
        g_source_attach(source, context_.get());
        g_source_unref(source);
    }

    bool connect();
    bool writeScripts();
    std::string runScript(const char* plugin, const std::filesystem::path& file);
    void loadFocusScript();
    void stopFocusRetry();
    void unloadScript(const char* plugin);
    GPtr<GVariant> callKWin(const char* path, const char* interface, const char* method,
                            GVariant* parameters, const GVariantType* reply, GError** error);
    void onCall(const gchar* sender, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation);
    void onKWin(const gchar* owner);

    Reports& reports_;
    std::string address_;
    GPtr<GMainContext> context_;
    GPtr<GMainLoop> loop_;
    GPtr<GDBusConnection> connection_;
    std::filesystem::path folder_;
    // The unique name of org.kde.KWin's owner; empty while KWin is not on the bus.
    std::string kwinOwner_;
    bool absenceLogged_ = false;
    int focusAttempts_ = 0;
    // The pending retry's source id; 0 when none.
    guint focusRetry_ = 0;
};

bool KWinWorkspace::Bus::connect() {
    GError* rawError = nullptr;
    GPtr<gchar> address(
        address_.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError)
                         : g_strdup(address_.c_str()));
    if (address) {
        connection_.reset(g_dbus_connection_new_for_address_sync(
            address.get(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &rawError));
    }
    GPtr<GError> error(rawError);
    if (!connection_) {
        log("focused window on KWin unknown: no session bus (" + message(error.get()) + ")");
        return false;
    }
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    return true;
}

bool KWinWorkspace::Bus::writeScripts() {
    const char* name = g_dbus_connection_get_unique_name(connection_.get());
    const auto focus = KWinScripts::focusScript(name != nullptr ? name : "");
    const auto activation = KWinScripts::activationScript(name != nullptr ? name : "");
    folder_ = makePrivateFolder();
    if (!focus || !activation || folder_.empty() || !writePrivate(folder_ / "focus.js", *focus) ||
        !writePrivate(folder_ / "activate.js", *activation)) {
        log("focused window on KWin unknown: cannot write the KWin scripts");
        return false;
    }
    return true;
}

GPtr<GVariant> KWinWorkspace::Bus::callKWin(const char* path, const char* interface,
                                            const char* method, GVariant* parameters,
                                            const GVariantType* reply, GError** error) {
    return GPtr<GVariant>(g_dbus_connection_call_sync(
        connection_.get(), kwinOwner_.c_str(), path, interface, method, parameters, reply,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, error));
}

void KWinWorkspace::Bus::unloadScript(const char* plugin) {
    if (kwinOwner_.empty()) {
        return;
    }
    GError* rawError = nullptr;
    callKWin("/Scripting", "org.kde.kwin.Scripting", "unloadScript", g_variant_new("(s)", plugin),
             G_VARIANT_TYPE("(b)"), &rawError);
    GPtr<GError> error(rawError);
}

// Loads the script in `file` under the name `plugin` (replacing one loaded before) and runs it;
// what went wrong, empty when it runs.
std::string KWinWorkspace::Bus::runScript(const char* plugin, const std::filesystem::path& file) {
    // Also after the connection closed, when sources still queued are drained.
    if (!connection_ || kwinOwner_.empty()) {
        return "KWin is not on the bus";
    }
    unloadScript(plugin);
    GError* rawError = nullptr;
    const auto loaded =
        callKWin("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                 g_variant_new("(ss)", file.c_str(), plugin), G_VARIANT_TYPE("(i)"), &rawError);
    GPtr<GError> loadError(rawError);
    gint32 id = -1;
    if (loaded) {
        g_variant_get(loaded.get(), "(i)", &id);
    }
    if (id < 0) {
        return "not loaded: " + message(loadError.get());
    }
    // Each script is an object of its own: /Scripting/Script<id> on Plasma 6, /<id> on Plasma 5.
    for (const std::string& path :
         {"/Scripting/Script" + std::to_string(id), "/" + std::to_string(id)}) {
        rawError = nullptr;
        const auto ran =
            callKWin(path.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr, &rawError);
        GPtr<GError> runError(rawError);
        if (ran) {
            return {};
        }
    }
    // Neither object: start every loaded script.
    rawError = nullptr;
    const auto started =
        callKWin("/Scripting", "org.kde.kwin.Scripting", "start", nullptr, nullptr, &rawError);
    GPtr<GError> startError(rawError);
    return started ? std::string() : "not run: " + message(startError.get());
}

// KWin takes its bus name before its scripting object is there: the focus script is tried again
// every `focusRetryMs` until it runs, for as long as the same KWin is on the bus.
void KWinWorkspace::Bus::loadFocusScript() {
    stopFocusRetry();
    const std::string problem = runScript(focusPlugin, folder_ / "focus.js");
    if (problem.empty() || kwinOwner_.empty() || !connection_) {
        focusAttempts_ = 0;
        return;
    }
    if (++focusAttempts_ >= focusAttemptsMax) {
        log("focused window on KWin unknown: its script did not run (" + problem + ")");
        return;
    }
    GSource* timer = g_timeout_source_new(focusRetryMs);
    g_source_set_callback(
        timer,
        +[](gpointer bus) -> gboolean {
            static_cast<Bus*>(bus)->focusRetry_ = 0;
            static_cast<Bus*>(bus)->loadFocusScript();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    focusRetry_ = g_source_attach(timer, context_.get());
    g_source_unref(timer);
}

void KWinWorkspace::Bus::stopFocusRetry() {
    if (focusRetry_ != 0) {
        if (GSource* timer = g_main_context_find_source_by_id(context_.get(), focusRetry_)) {
            g_source_destroy(timer);
        }
        focusRetry_ = 0;
    }
}

void KWinWorkspace::Bus::onKWin(const gchar* owner) {
    {
        std::lock_guard lock(reports_.mutex);
        reports_.kwin = owner != nullptr;
        reports_.reported = false;
        reports_.active.reset();
        reports_.windows.clear();
        reports_.pendingActivation = 0;
    }
    if (owner == nullptr) {
        stopFocusRetry();
        if (!absenceLogged_) {
            log(kwinOwner_.empty() ? "focused window unknown: KWin is not on the session bus"
                                   : "focused window unknown: KWin left the session bus");
            absenceLogged_ = true;
        }
        kwinOwner_.clear();
        return;
    }
    kwinOwner_ = owner;
    absenceLogged_ = false;
    focusAttempts_ = 0;
    loadFocusScript();
}

void KWinWorkspace::Bus::onCall(const gchar* sender, const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
    // Only KWin's scripts report.
    if (kwinOwner_.empty() || sender == nullptr || kwinOwner_ != sender) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "only KWin reports windows");
        return;
    }
    const std::string name = method;
    if (name == "active") {
        const gchar* resourceClass = nullptr;
        const gchar* resourceName = nullptr;
        const gchar* desktopFile = nullptr;
        gint32 pid = 0;
        g_variant_get(parameters, "(&s&s&si)", &resourceClass, &resourceName, &desktopFile, &pid);
        std::optional<FocusTarget> active;
        if (pid > 0) {
            active = FocusTarget{pid, std::nullopt};
            if (*resourceClass != '\0') {
                active->appId = resourceClass;
            } else if (*desktopFile != '\0') {
                active->appId = desktopFile;
            }
        }
        std::lock_guard lock(reports_.mutex);
        reports_.active = std::move(active);
        reports_.reported = true;
    } else if (name == "windows") {
        const gchar* report = nullptr;
        g_variant_get(parameters, "(&s)", &report);
        if (auto pids = KWinScripts::parsePids(report)) {
            std::lock_guard lock(reports_.mutex);
            reports_.windows = std::move(*pids);
        }
    } else if (name == "pendingActivation") {
        std::lock_guard lock(reports_.mutex);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(i)", reports_.pendingActivation));
        return;
    } else if (name == "activated") {
        gint32 pid = 0;
        gboolean found = FALSE;
        g_variant_get(parameters, "(ib)", &pid, &found);
        bool done = false;
        {
            std::lock_guard lock(reports_.mutex);
            if (reports_.pendingActivation == pid) {
                reports_.pendingActivation = 0;
                done = true;
            }
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (!found) {
            log("KWin found no window of process " + std::to_string(pid) + " to activate");
        }
        if (done) {
            unloadScript(activationPlugin);
        }
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void KWinWorkspace::Bus::serve() {
    g_main_context_push_thread_default(context_.get());
    if (connect() && writeScripts()) {
        GError* rawError = nullptr;
        GPtr<GDBusNodeInfo> node(g_dbus_node_info_new_for_xml(introspection, &rawError));
        GPtr<GError> error(rawError);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
               gpointer bus) {
                static_cast<Bus*>(bus)->onCall(sender, method, parameters, invocation);
            },
            nullptr,
            nullptr,
            {}};
        const guint object =
            g_dbus_connection_register_object(connection_.get(), KWinScripts::objectPath,
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        const guint watch = g_bus_watch_name_on_connection(
            connection_.get(), kwinName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar* owner, gpointer bus) {
                static_cast<Bus*>(bus)->onKWin(owner);
            },
            [](GDBusConnection*, const gchar*, gpointer bus) {
                static_cast<Bus*>(bus)->onKWin(nullptr);
            },
            this, nullptr);
        g_main_loop_run(loop_.get());
        stopFocusRetry();
        unloadScript(activationPlugin);
        unloadScript(focusPlugin);
        g_bus_unwatch_name(watch);
        g_dbus_connection_unregister_object(connection_.get(), object);
        g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    }
    connection_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Let pending work of the connection finish before the context goes.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
}

KWinWorkspace::KWinWorkspace(std::shared_ptr<Workspace> opener, std::string busAddress)
    : opener_(std::move(opener)),
      bus_(std::make_unique<Bus>(reports_, std::move(busAddress))),
      thread_([this] { bus_->serve(); }) {}

KWinWorkspace::~KWinWorkspace() {
    bus_->quit();
    thread_.join();
}

std::optional<FocusTarget> KWinWorkspace::frontmostApplication() {
    std::lock_guard lock(reports_.mutex);
    return reports_.kwin ? reports_.active : std::nullopt;
}

bool KWinWorkspace::activate(std::int32_t pid) {
    {
        std::lock_guard lock(reports_.mutex);
        if (!reports_.kwin || pid <= 0 || !reports_.windows.contains(pid)) {
            return false;
        }
        reports_.pendingActivation = pid;
    }
    bus_->requestActivation();
    return true;
}

bool KWinWorkspace::hasApplication(std::int32_t pid) {
    std::lock_guard lock(reports_.mutex);
    return reports_.kwin && pid > 0 && reports_.windows.contains(pid);
}

bool KWinWorkspace::open(const std::string& urlOrPath) {
    return opener_ && opener_->open(urlOrPath);
}

bool KWinWorkspace::reporting() {
    std::lock_guard lock(reports_.mutex);
    return reports_.kwin && reports_.reported;
}
