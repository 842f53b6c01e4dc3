#include "Dictation/platform/linux/portal/PortalKeyboardTaps.h"

#include <optional>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/BoundKeyEvent.h"
#include "Dictation/platform/linux/portal/PortalBus.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PortalNames.h"

namespace {

constexpr const char* globalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// One shortcut as the session binds it.
struct Shortcut {
    std::string id;
    std::string description;
    std::optional<std::string> trigger;
    bool operator==(const Shortcut&) const = default;
};

// What the main thread's deliveries need for one tap.
struct Delivery {
    KeyboardTap::Callback callback;
    std::optional<std::uint16_t> key;   // the watched key
    std::optional<std::uint16_t> down;  // the watched key while it is held
};

void deliverKey(Delivery& delivery, std::uint16_t key, bool pressed) {
    delivery.down = pressed ? std::optional<std::uint16_t>(key) : std::nullopt;
    const KeyboardTap::Callback callback = delivery.callback;
    callback(boundKeyEvent(key, pressed));
}

GVariant* shortcutList(const std::vector<Shortcut>& shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& s : shortcuts) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "description",
                              g_variant_new_string(s.description.c_str()));
        if (s.trigger) {
            g_variant_builder_add(&options, "{sv}", "preferred_trigger",
                                  g_variant_new_string(s.trigger->c_str()));
        }
        g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &options);
    }
    return g_variant_builder_end(&list);
}

// "hold-to-talk (F13), write (not set)": what the desktop bound, from BindShortcuts' answer.
std::string boundText(GVariant* results) {
    GVariant* shortcuts = results != nullptr ? g_variant_lookup_value(results, "shortcuts",
                                                                      G_VARIANT_TYPE("a(sa{sv})"))
                                             : nullptr;
    if (shortcuts == nullptr) {
        return "no shortcuts";
    }
    std::string text;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id = nullptr;
    GVariant* options = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &options)) {
        const gchar* trigger = nullptr;
        if (!g_variant_lookup(options, "trigger_description", "&s", &trigger) ||
            trigger == nullptr || *trigger == '\0') {
            trigger = "not set";
        }
        text += (text.empty() ? "" : ", ") + std::string(id) + " (" + trigger + ")";
        g_variant_unref(options);
    }
    g_variant_unref(shortcuts);
    return text.empty() ? "no shortcuts" : text;
}

}  // namespace

// The portal session, on the bus thread only.
struct PortalShortcutSession {
    explicit PortalShortcutSession(MainQueue& mainQueue) : main(mainQueue) {}

    MainQueue& main;
    std::weak_ptr<PortalKeyboardTaps::Shared> taps;
    std::vector<Shortcut> wanted;
    // What the current session binds (or failed to bind: it is not asked again).
    std::vector<Shortcut> bound;
    std::string session;
    unsigned closedWatch = 0;  // the session's Closed signal
    bool busy = false;
    // Counts the portal's returns: an answer from before the last one is stale.
    unsigned generation = 0;

    void want(PortalBus& bus, std::vector<Shortcut> shortcuts);
    void sync(PortalBus& bus);
    void follow(PortalBus& bus);
    void bind(PortalBus& bus, const std::vector<Shortcut>& shortcuts);
    void closeSession(PortalBus& bus);
    void lose(PortalBus& bus, const std::string& reason);
    void signal(GVariant* parameters, bool pressed);
};

struct PortalKeyboardTaps::Shared : std::enable_shared_from_this<Shared> {
    Shared(MainQueue& main, std::vector<Role> tapRoles, std::string busAddress)
        : roles(std::move(tapRoles)),
          slots(roles.size()),
          session(std::make_shared<PortalShortcutSession>(main)),
          bus(std::make_unique<PortalBus>(std::move(busAddress))) {}

    ~Shared() {
        bus->post([session = session](PortalBus& b) { session->closeSession(b); });
    }

    void start() {
        bus->post([session = session, weak = weak_from_this()](PortalBus& b) {
            session->taps = weak;
            session->follow(b);
        });
    }

    // The shortcuts of every tap that watches a key, to the session.
    void rebind() {
        std::vector<Shortcut> shortcuts;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] && slots[i]->key) {
                shortcuts.push_back({roles[i].id, roles[i].description,
                                     PortalNames::preferredTrigger(*slots[i]->key)});
            }
        }
        bus->post([session = session, shortcuts = std::move(shortcuts)](PortalBus& b) {
            session->want(b, shortcuts);
        });
    }

    // On the main thread: the desktop's press or release of the shortcut `id`.
    void deliver(const std::string& id, bool pressed) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::shared_ptr<Delivery> delivery = slots[i];
            if (roles[i].id != id || !delivery || !delivery->key) {
                continue;
            }
            if (pressed && delivery->down) {
                // A release went by unseen: end that hold first.
                deliverKey(*delivery, *delivery->down, false);
            }
            if (pressed || delivery->down) {
                deliverKey(*delivery, *delivery->key, pressed);
            }
        }
    }

    // On the main thread: the portal is gone, so no release will come for a held key.
    void releaseAll() {
        for (const std::shared_ptr<Delivery>& delivery : slots) {
            if (delivery && delivery->down) {
                deliverKey(*delivery, *delivery->down, false);
            }
        }
    }

    std::vector<Role> roles;
    std::vector<std::shared_ptr<Delivery>> slots;
    // Declared before the bus: the bus thread, which uses the session, stops first.
    std::shared_ptr<PortalShortcutSession> session;
    std::unique_ptr<PortalBus> bus;
};

void PortalShortcutSession::follow(PortalBus& bus) {
    bus.subscribe(globalShortcuts, "Activated", PortalBus::portalPath,
                  [this](GVariant* parameters) { signal(parameters, true); });
    bus.subscribe(globalShortcuts, "Deactivated", PortalBus::portalPath,
                  [this](GVariant* parameters) { signal(parameters, false); });
    bus.onVanished([this, &bus] { lose(bus, "the desktop portal went away"); },
                   [this, &bus] {
                       log("hotkey: the desktop portal is back; binding the shortcuts again");
                       bus.unsubscribe(std::exchange(closedWatch, 0));
                       session.clear();
                       bound.clear();
                       ++generation;
                       sync(bus);
                   });
}

// The session ended without us: no release will come for a held key.
void PortalShortcutSession::lose(PortalBus& bus, const std::string& reason) {
    if (session.empty()) {
        return;
    }
    log("hotkey: " + reason + "; the hotkey is off");
    bus.unsubscribe(std::exchange(closedWatch, 0));
    session.clear();
    main.async([weak = taps] {
        if (const auto live = weak.lock()) {
            live->releaseAll();
        }
    });
}

void PortalShortcutSession::signal(GVariant* parameters, bool pressed) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const gchar* handle = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &handle, &id, nullptr, nullptr);
    if (session.empty() || session != handle) {
        return;
    }
    main.async([weak = taps, id = std::string(id), pressed] {
        if (const auto live = weak.lock()) {
            live->deliver(id, pressed);
        }
    });
}

void PortalShortcutSession::want(PortalBus& bus, std::vector<Shortcut> shortcuts) {
    wanted = std::move(shortcuts);
    sync(bus);
}

void PortalShortcutSession::closeSession(PortalBus& bus) {
    bus.unsubscribe(std::exchange(closedWatch, 0));
    if (!session.empty()) {
        bus.send(session, "org.freedesktop.portal.Session", "Close", nullptr);
        session.clear();
    }
}

void PortalShortcutSession::sync(PortalBus& bus) {
    if (busy || wanted == bound) {
        return;
    }
    closeSession(bus);
    bound.clear();
    if (wanted.empty()) {
        return;
    }
    busy = true;
    const std::vector<Shortcut> shortcuts = wanted;
    const std::string sessionToken = bus.newToken();
    closedWatch = bus.followSession(
        sessionToken, [this, &bus] { lose(bus, "the desktop closed the shortcut session"); });
    bus.createSession(globalShortcuts, sessionToken,
                      [this, &bus, shortcuts, asked = generation](
                          std::uint32_t code, GVariant* results, const std::string& error) {
                          if (asked != generation) {
                              busy = false;
                              sync(bus);
                              return;
                          }
                          const gchar* handle = nullptr;
                          if (code != 0 || results == nullptr ||
                              !g_variant_lookup(results, "session_handle", "&s", &handle)) {
                              log("hotkey: the desktop portal made no shortcut session (" +
                                  (error.empty() ? "answer " + std::to_string(code) : error) + ")");
                              bus.unsubscribe(std::exchange(closedWatch, 0));
                              busy = false;
                              bound = shortcuts;
                              sync(bus);
                              return;
                          }
                          session = handle;
                          bind(bus, shortcuts);
                      });
}

void PortalShortcutSession::bind(PortalBus& bus, const std::vector<Shortcut>& shortcuts) {
    const std::string handle = session;
    bus.request(
        globalShortcuts, "BindShortcuts",
        [&handle, &shortcuts](const std::string& token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token",
                                  g_variant_new_string(token.c_str()));
            return g_variant_new("(o@a(sa{sv})sa{sv})", handle.c_str(), shortcutList(shortcuts), "",
                                 &options);
        },
        [this, &bus, shortcuts, asked = generation](std::uint32_t code, GVariant* results,
                                                    const std::string& error) {
            busy = false;
            if (asked != generation) {
                sync(bus);
                return;
            }
            bound = shortcuts;
            if (code == 0) {
                log("hotkey: the desktop bound " + boundText(results));
            } else {
                log("hotkey: the desktop did not bind the shortcuts (" +
                    (error.empty()
                         ? code == 1 ? std::string("declined") : "answer " + std::to_string(code)
                         : error) +
                    ")");
                closeSession(bus);
            }
            sync(bus);
        });
}

std::vector<PortalKeyboardTaps::Role> PortalKeyboardTaps::defaultRoles() {
    return {{"hold-to-talk", "Hold to talk"}, {"write", "Write mode"}};
}

namespace {

class PortalKeyboardTap final : public KeyboardTap {
  public:
    PortalKeyboardTap(std::shared_ptr<PortalKeyboardTaps::Shared> shared, std::size_t slot,
                      std::shared_ptr<Delivery> delivery)
        : shared_(std::move(shared)), slot_(slot), delivery_(std::move(delivery)) {}

    ~PortalKeyboardTap() override {
        shared_->slots[slot_].reset();
        shared_->rebind();
    }

    void enable() override {}

    void swallow(std::optional<std::uint16_t> keyCode) override {
        if (!watchedSet_) {
            watch(keyCode);
            watchedSet_ = false;
        }
    }

    void watch(std::optional<std::uint16_t> keyCode) override {
        watchedSet_ = true;
        if (keyCode == delivery_->key) {
            return;
        }
        delivery_->key = keyCode;
        delivery_->down.reset();
        shared_->rebind();
    }

  private:
    std::shared_ptr<PortalKeyboardTaps::Shared> shared_;
    std::size_t slot_;
    std::shared_ptr<Delivery> delivery_;
    bool watchedSet_ = false;
};

}  // namespace

PortalKeyboardTaps::PortalKeyboardTaps(MainQueue& main, std::vector<Role> roles,
                                       std::string busAddress)
    : shared_(std::make_shared<Shared>(main, std::move(roles), std::move(busAddress))) {
    shared_->start();
}

PortalKeyboardTaps::~PortalKeyboardTaps() = default;

std::unique_ptr<KeyboardTap> PortalKeyboardTaps::create(KeyboardTap::Callback callback) {
    for (std::size_t i = 0; i < shared_->slots.size(); ++i) {
        if (!shared_->slots[i]) {
            auto delivery = std::make_shared<Delivery>(
                Delivery{std::move(callback), std::nullopt, std::nullopt});
            shared_->slots[i] = delivery;
            return std::make_unique<PortalKeyboardTap>(shared_, i, std::move(delivery));
        }
    }
    return nullptr;
}
