#include "Dictation/platform/linux/wayland/VirtualKeyboard.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const {
        if (p != nullptr) {
            Free(p);
        }
    }
};

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

// Left Shift's X keycode: the harmless first key.
constexpr std::uint32_t leftShift = 50;

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals.seat == nullptr) {
        globals.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

void freeText(char* text) {
    std::free(text);
}

std::uint32_t nowMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The keymap text in a sealed memory file for the compositor to map; -1 on failure.
int keymapFile(const std::string& text) {
    const int fd = memfd_create("talvex-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    // The size the compositor is told includes the terminating NUL.
    if (::write(fd, text.c_str(), text.size() + 1) != static_cast<ssize_t>(text.size() + 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct VirtualKeyboard::Parts {
    Owned<wl_display, wl_display_disconnect> display;
    Globals globals;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    Owned<xkb_context, xkb_context_unref> context;
    Owned<xkb_keymap, xkb_keymap_unref> keymap;
    Owned<xkb_state, xkb_state_unref> state;

    ~Parts() {
        if (keyboard != nullptr) {
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (globals.manager != nullptr) {
            zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
        }
        if (globals.seat != nullptr) {
            wl_seat_destroy(globals.seat);
        }
        if (display) {
            wl_display_flush(display.get());
        }
    }
};

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::open(const std::string& display) {
    auto parts = std::make_unique<Parts>();
    parts->display.reset(wl_display_connect(display.empty() ? nullptr : display.c_str()));
    if (!parts->display) {
        return nullptr;
    }
    wl_registry* registry = wl_display_get_registry(parts->display.get());
    wl_registry_add_listener(registry, &registryListener, &parts->globals);
    const int roundTrip = wl_display_roundtrip(parts->display.get());
    wl_registry_destroy(registry);
    if (roundTrip < 0 || parts->globals.seat == nullptr || parts->globals.manager == nullptr) {
        return nullptr;
    }
    parts->context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    if (parts->context) {
        parts->keymap.reset(
            xkb_keymap_new_from_names(parts->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    if (!parts->keymap) {
        return nullptr;
    }
    parts->state.reset(xkb_state_new(parts->keymap.get()));
    const Owned<char, freeText> text(
        xkb_keymap_get_as_string(parts->keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
    if (!parts->state || !text) {
        return nullptr;
    }
    const std::string keymapText = text.get();
    const int fd = keymapFile(keymapText);
    if (fd < 0) {
        return nullptr;
    }
    parts->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        parts->globals.manager, parts->globals.seat);
    zwp_virtual_keyboard_v1_keymap(parts->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(keymapText.size() + 1));
    ::close(fd);
    auto keyboard = std::make_unique<VirtualKeyboard>(std::move(parts));
    if (!keyboard->key(leftShift, true) || !keyboard->key(leftShift, false)) {
        return nullptr;
    }
    return keyboard;
}

VirtualKeyboard::VirtualKeyboard(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

VirtualKeyboard::~VirtualKeyboard() = default;

bool VirtualKeyboard::key(std::uint32_t keycode, bool pressed) {
    Parts& p = *parts_;
    xkb_state_update_key(p.state.get(), keycode, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // The protocol's keys are evdev codes: X keycodes less 8.
    zwp_virtual_keyboard_v1_key(
        p.keyboard, nowMs(), keycode - 8,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_modifiers(
        p.keyboard, xkb_state_serialize_mods(p.state.get(), XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(p.state.get(), XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(p.state.get(), XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(p.state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
    return wl_display_roundtrip(p.display.get()) >= 0;
}
