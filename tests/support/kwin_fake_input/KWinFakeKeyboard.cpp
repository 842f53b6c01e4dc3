#include "tests/support/kwin_fake_input/KWinFakeKeyboard.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace {

// The version with keyboard_key.
constexpr std::uint32_t keyboardVersion = 4;

struct DisplayDeleter {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto** fake = static_cast<org_kde_kwin_fake_input**>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && *fake == nullptr &&
        version >= keyboardVersion) {
        *fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, keyboardVersion));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

}  // namespace

struct KWinFakeKeyboard::Parts {
    std::unique_ptr<wl_display, DisplayDeleter> display;
    wl_registry* registry = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;

    ~Parts() {
        if (fake != nullptr) {
            org_kde_kwin_fake_input_destroy(fake);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
    }
};

std::unique_ptr<KWinFakeKeyboard> KWinFakeKeyboard::open(const std::string& display) {
    auto parts = std::make_unique<Parts>();
    parts->display.reset(wl_display_connect(display.c_str()));
    if (!parts->display) {
        return nullptr;
    }
    parts->registry = wl_display_get_registry(parts->display.get());
    wl_registry_add_listener(parts->registry, &registryListener, &parts->fake);
    if (wl_display_roundtrip(parts->display.get()) < 0 || parts->fake == nullptr) {
        return nullptr;
    }
    org_kde_kwin_fake_input_authenticate(parts->fake, "Talvex tests", "types keys for a test");
    if (wl_display_roundtrip(parts->display.get()) < 0) {
        return nullptr;
    }
    return std::make_unique<KWinFakeKeyboard>(std::move(parts));
}

KWinFakeKeyboard::KWinFakeKeyboard(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

KWinFakeKeyboard::~KWinFakeKeyboard() = default;

bool KWinFakeKeyboard::key(std::uint32_t evdevCode, bool pressed) {
    org_kde_kwin_fake_input_keyboard_key(
        parts_->fake, evdevCode,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    return wl_display_roundtrip(parts_->display.get()) >= 0;
}

bool KWinFakeKeyboard::tap(std::initializer_list<std::uint32_t> evdevCodes) {
    return std::all_of(evdevCodes.begin(), evdevCodes.end(),
                       [this](std::uint32_t code) { return key(code, true) && key(code, false); });
}
