#include "Dictation/platform/linux/portal/PortalKeyPoster.h"

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include "Dictation/base/AtomicFile.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/XdgDirs.h"
#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/portal/PortalBus.h"
#include "DictationKit/PortalNames.h"

namespace {

constexpr const char* remoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t keyboardDevice = 1;
constexpr std::uint32_t persistUntilRevoked = 2;
// A token longer than this is not one the portal made.
constexpr std::size_t tokenLimit = 4096;
constexpr auto postLimit = std::chrono::seconds(2);

const std::string fallback = "; dictations are copied to the clipboard to paste with Ctrl+V";

std::string readToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return "";
    }
    std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
        token.pop_back();
    }
    if (token.size() > tokenLimit || !g_utf8_validate(token.c_str(), -1, nullptr) ||
        token.find('\0') != std::string::npos) {
        log("paste keys: the saved remote desktop grant is not one the portal made; ignored");
        return "";
    }
    return token;
}

GVariant* optionsWith(const std::string& token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&options);
}

std::string why(std::uint32_t code, const std::string& error) {
    if (!error.empty()) {
        return error;
    }
    return code == 1 ? "declined" : "answer " + std::to_string(code);
}

}  // namespace

// Shared by the poster's callers and the bus thread.
struct PortalKeyPoster::State {
    explicit State(std::filesystem::path file) : tokenFile(std::move(file)) {}

    const std::filesystem::path tokenFile;
    mutable std::mutex mutex;
    std::string session;  // the started session's handle while the keyboard is granted
    std::string refusal;
    bool answered = false;

    // On the bus thread.
    void start(PortalBus& bus);
    void selectDevices(PortalBus& bus, const std::string& handle);
    void startSession(PortalBus& bus, const std::string& handle);
    void grant(const std::string& handle, GVariant* results);
    void refuse(PortalBus& bus, const std::string& handle, const std::string& reason);
    void lose(const std::string& reason);
    bool granted() const {
        const std::lock_guard lock(mutex);
        return !session.empty();
    }
    void close(PortalBus& bus);
};

void PortalKeyPoster::State::start(PortalBus& bus) {
    bus.onVanished([this] { lose("the desktop portal went away"); },
                   [this, &bus] {
                       if (!granted()) {
                           log("paste keys: the desktop portal is back; asking for its keyboard "
                               "again");
                           start(bus);
                       }
                   });
    const std::string sessionToken = bus.newToken();
    const auto closed = [this] { lose("the desktop closed the remote desktop session"); };
    bus.followSession(sessionToken, closed);
    bus.createSession(remoteDesktop, sessionToken,
                      [this, &bus, sessionToken, closed](std::uint32_t code, GVariant* results,
                                                         const std::string& error) {
                          const gchar* handle = nullptr;
                          if (code != 0 || results == nullptr ||
                              !g_variant_lookup(results, "session_handle", "&s", &handle)) {
                              refuse(bus, "",
                                     "the desktop portal made no remote desktop session (" +
                                         why(code, error) + ")");
                              return;
                          }
                          const std::string created = handle;
                          if (created != PortalNames::sessionPath(bus.uniqueName(), sessionToken)) {
                              // A portal older than the session_handle_token names its sessions
                              // itself.
                              bus.subscribe("org.freedesktop.portal.Session", "Closed", created,
                                            [closed](GVariant*) { closed(); });
                          }
                          selectDevices(bus, created);
                      });
}

void PortalKeyPoster::State::selectDevices(PortalBus& bus, const std::string& handle) {
    const std::string restore = readToken(tokenFile);
    bus.request(
        remoteDesktop, "SelectDevices",
        [&handle, &restore](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(keyboardDevice));
            g_variant_builder_add(&options, "{sv}", "persist_mode",
                                  g_variant_new_uint32(persistUntilRevoked));
            if (!restore.empty()) {
                g_variant_builder_add(&options, "{sv}", "restore_token",
                                      g_variant_new_string(restore.c_str()));
            }
            return g_variant_new("(oa{sv})", handle.c_str(), &options);
        },
        [this, &bus, handle](std::uint32_t code, GVariant*, const std::string& error) {
            if (code != 0) {
                refuse(bus, handle,
                       "the desktop portal took no keyboard (" + why(code, error) + ")");
                return;
            }
            startSession(bus, handle);
        });
}

void PortalKeyPoster::State::startSession(PortalBus& bus, const std::string& handle) {
    bus.request(
        remoteDesktop, "Start",
        [&handle](const std::string& token) {
            return g_variant_new("(os@a{sv})", handle.c_str(), "", optionsWith(token));
        },
        [this, &bus, handle](std::uint32_t code, GVariant* results, const std::string& error) {
            std::uint32_t devices = 0;
            if (code == 1) {
                refuse(bus, handle, "the remote desktop keyboard was declined");
            } else if (code != 0 || results == nullptr) {
                refuse(
                    bus, handle,
                    "the desktop portal did not start remote desktop (" + why(code, error) + ")");
            } else if (!g_variant_lookup(results, "devices", "u", &devices) ||
                       (devices & keyboardDevice) == 0) {
                refuse(bus, handle, "the desktop granted no keyboard");
            } else {
                grant(handle, results);
            }
        });
}

void PortalKeyPoster::State::grant(const std::string& handle, GVariant* results) {
    const gchar* token = nullptr;
    if (g_variant_lookup(results, "restore_token", "&s", &token) && token != nullptr &&
        *token != '\0') {
        if (const std::string error = replaceAtomically(tokenFile, token, 0600); !error.empty()) {
            log("paste keys: the remote desktop grant was not saved (" + error + ")");
        }
    }
    std::lock_guard lock(mutex);
    session = handle;
    refusal.clear();
    answered = true;
    log("paste keys: the desktop granted its remote desktop keyboard");
}

void PortalKeyPoster::State::refuse(PortalBus& bus, const std::string& handle,
                                    const std::string& reason) {
    if (!handle.empty()) {
        bus.send(handle, "org.freedesktop.portal.Session", "Close", nullptr);
    }
    std::lock_guard lock(mutex);
    session.clear();
    refusal = reason;
    answered = true;
    log("paste keys: " + reason + fallback);
}

// The grant ends, or the answer will never come.
void PortalKeyPoster::State::lose(const std::string& reason) {
    std::lock_guard lock(mutex);
    if (session.empty() && answered) {
        return;
    }
    session.clear();
    answered = true;
    refusal = reason;
    log("paste keys: " + reason + fallback);
}

void PortalKeyPoster::State::close(PortalBus& bus) {
    std::lock_guard lock(mutex);
    if (!session.empty()) {
        bus.send(session, "org.freedesktop.portal.Session", "Close", nullptr);
        session.clear();
    }
}

PortalKeyPoster::PortalKeyPoster(std::filesystem::path tokenFile, std::string busAddress)
    : state_(std::make_shared<State>(std::move(tokenFile))),
      bus_(std::make_unique<PortalBus>(std::move(busAddress))) {
    bus_->post([state = state_](PortalBus& bus) { state->start(bus); });
}

PortalKeyPoster::~PortalKeyPoster() {
    bus_->post([state = state_](PortalBus& bus) { state->close(bus); });
    bus_.reset();
}

bool PortalKeyPoster::post(const KeyStep& step) {
    const auto keycode = KeyCodes::chordKeycode(step.key);
    if (!keycode || !granted()) {
        return false;
    }
    const std::int32_t code = KeyCodes::evdevCode(*keycode);
    const std::uint32_t pressed = step.down ? 1 : 0;
    auto sent = std::make_shared<std::promise<bool>>();
    std::future<bool> result = sent->get_future();
    bus_->post([state = state_, sent, code, pressed](PortalBus& bus) {
        std::string session;
        {
            std::lock_guard lock(state->mutex);
            session = state->session;
        }
        if (session.empty()) {
            sent->set_value(false);
            return;
        }
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        bus.call(PortalBus::portalPath, remoteDesktop, "NotifyKeyboardKeycode",
                 g_variant_new("(oa{sv}iu)", session.c_str(), &options, code, pressed),
                 [sent](GVariant* reply, const std::string& error) {
                     if (reply == nullptr) {
                         log("paste keys: the desktop portal refused a key (" + error + ")");
                     }
                     sent->set_value(reply != nullptr);
                 });
    });
    return result.wait_for(postLimit) == std::future_status::ready && result.get();
}

bool PortalKeyPoster::granted() const {
    std::lock_guard lock(state_->mutex);
    return !state_->session.empty();
}

std::string PortalKeyPoster::refusal() const {
    std::lock_guard lock(state_->mutex);
    return state_->refusal;
}

bool PortalKeyPoster::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

std::filesystem::path PortalKeyPoster::defaultTokenFile() {
    return xdgBaseDir("XDG_STATE_HOME", ".local/state") / "talvex" / "remote-desktop-grant";
}
