#include "Dictation/platform/linux/XConnection.h"

#include <cstring>

std::unique_ptr<XConnection> XConnection::open(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* conn =
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(conn) != 0) {
        xcb_disconnect(conn);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0 || it.data == nullptr) {
        xcb_disconnect(conn);
        return nullptr;
    }
    return std::unique_ptr<XConnection>(new XConnection(conn, it.data, screenNumber));
}

XConnection::~XConnection() {
    xcb_disconnect(conn_);
}

xcb_atom_t XConnection::atom(const std::string& name) {
    std::lock_guard lock(atomsMutex_);
    if (const auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    const auto cookie =
        xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, nullptr));
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    atoms_[name] = reply->atom;
    return reply->atom;
}

bool XConnection::succeeded(xcb_void_cookie_t cookie) {
    XReply<xcb_generic_error_t> error(xcb_request_check(conn_, cookie));
    return !error && !broken();
}

std::optional<XConnection::Property> XConnection::property(xcb_window_t window, xcb_atom_t name,
                                                           xcb_atom_t type,
                                                           std::uint32_t maxBytes) {
    const auto cookie = xcb_get_property(conn_, 0, window, name, type, 0, maxBytes / 4);
    XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    Property p;
    p.type = reply->type;
    p.format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    p.data.assign(bytes, bytes + length);
    return p;
}

std::optional<std::uint32_t> XConnection::property32(xcb_window_t window, xcb_atom_t name,
                                                     xcb_atom_t type) {
    const auto p = property(window, name, type, 4);
    if (!p || p->format != 32 || p->data.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, p->data.data(), sizeof value);
    return value;
}
