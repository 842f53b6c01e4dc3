#include "Dictation/platform/linux/X11KeyPoster.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <optional>

#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/XConnection.h"

namespace {

// The letter each letter key types on the ANSI layout.
std::optional<char> letterOf(std::uint16_t code) {
    static constexpr char letters[] = "asdfhgzxcv\0bqweryt";
    if (code < 19 && letters[code] != '\0') {
        return letters[code];
    }
    switch (code) {
        case 31:
            return 'o';
        case 32:
            return 'u';
        case 34:
            return 'i';
        case 35:
            return 'p';
        case 37:
            return 'l';
        case 38:
            return 'j';
        case 40:
            return 'k';
        case 45:
            return 'n';
        case 46:
            return 'm';
        default:
            return std::nullopt;
    }
}

// The first keycode of a row of the modifier map (0 Shift, 2 Control, 3 Mod1, …).
std::optional<std::uint8_t> modifierKeycode(XConnection& conn, int row) {
    XReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(conn.get(), xcb_get_modifier_mapping(conn.get()), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const int perRow = reply->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    for (int i = 0; i < perRow; ++i) {
        if (keycodes[row * perRow + i] != 0) {
            return keycodes[row * perRow + i];
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> keycodeOfKeysym(XConnection& conn, xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn.get());
    if (symbols == nullptr) {
        return std::nullopt;
    }
    std::optional<std::uint8_t> found;
    if (xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        if (keycodes[0] != XCB_NO_SYMBOL) {
            found = keycodes[0];
        }
        std::free(keycodes);
    }
    xcb_key_symbols_free(symbols);
    return found;
}

std::optional<std::uint8_t> keycodeFor(XConnection& conn, std::uint16_t code) {
    constexpr int shiftRow = 0;
    constexpr int controlRow = 2;
    // The Help key's position is Insert on PC keyboards.
    constexpr std::uint16_t helpKey = 114;
    constexpr xcb_keysym_t insertKeysym = 0xff63;
    switch (code) {
        case 54:
        case 55:
        case 59:
        case 62:
            if (const auto control = modifierKeycode(conn, controlRow)) {
                return control;
            }
            return KeyCodes::xKeycode(59);
        case 56:
            if (const auto shift = modifierKeycode(conn, shiftRow)) {
                return shift;
            }
            return KeyCodes::xKeycode(56);
        case helpKey:
            if (const auto insert = keycodeOfKeysym(conn, insertKeysym)) {
                return insert;
            }
            return KeyCodes::xKeycode(helpKey);
        default:
            break;
    }
    if (const auto letter = letterOf(code)) {
        if (const auto keycode = keycodeOfKeysym(conn, xcb_keysym_t(*letter))) {
            return keycode;
        }
    }
    return KeyCodes::xKeycode(code);
}

}  // namespace

X11KeyPoster::X11KeyPoster(std::shared_ptr<OwnKeyPosts> posts, std::string display)
    : posts_(std::move(posts)), display_(std::move(display)) {}

X11KeyPoster::~X11KeyPoster() = default;

XConnection* X11KeyPoster::connection() {
    if (!conn_ || conn_->broken()) {
        conn_ = XConnection::open(display_);
    }
    return conn_.get();
}

bool X11KeyPoster::post(const KeyStep& step) {
    std::lock_guard lock(mutex_);
    XConnection* conn = connection();
    if (conn == nullptr) {
        return false;
    }
    const auto keycode = keycodeFor(*conn, step.key);
    if (!keycode) {
        return false;
    }
    posts_->expect(*keycode, step.down);
    const auto cookie =
        xcb_test_fake_input_checked(conn->get(), step.down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                    *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return conn->succeeded(cookie);
}

std::uint64_t X11KeyPoster::flagsNow() {
    std::lock_guard lock(mutex_);
    XConnection* conn = connection();
    if (conn == nullptr) {
        return 0;
    }
    XReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(conn->get(), xcb_query_keymap(conn->get()), nullptr));
    XReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        conn->get(), xcb_query_pointer(conn->get(), conn->root()), nullptr));
    std::uint64_t flags = 0;
    if (keymap) {
        for (int keycode = 8; keycode < 256; ++keycode) {
            if ((keymap->keys[keycode / 8] & (1 << (keycode % 8))) == 0) {
                continue;
            }
            const auto code = KeyCodes::virtualKeyCode(static_cast<std::uint8_t>(keycode));
            const auto mod = code ? KeyCodes::modifierKey(*code) : std::nullopt;
            if (mod && *code != 57) {
                flags |= mod->mask | mod->deviceBit;
            }
        }
    }
    if (pointer && (pointer->mask & XCB_MOD_MASK_LOCK) != 0) {
        flags |= KeyCodes::alphaShiftMask;
    }
    return flags;
}
