#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A reply or event from xcb, freed with free().
struct XFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XReply = std::unique_ptr<T, XFree>;

// One connection to an X server with its default screen. xcb connections are thread-safe; each
// service that reads events (keyboard watch, clipboard) keeps a connection of its own.
class XConnection {
  public:
    // Connects to `display` (empty: $DISPLAY). Nullptr when there is no display to reach.
    static std::unique_ptr<XConnection> open(const std::string& display = "");
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return conn_; }
    xcb_window_t root() const { return screen_->root; }
    xcb_screen_t* screen() const { return screen_; }
    // The number of the default screen (the n of ":0.n").
    int screenNumber() const { return screenNumber_; }
    int fd() const { return xcb_get_file_descriptor(conn_); }
    // The server went away or the connection failed; nothing works on it any more.
    bool broken() const { return xcb_connection_has_error(conn_) != 0; }

    // The atom of `name`, interned once and cached (XCB_ATOM_NONE when the server cannot answer).
    xcb_atom_t atom(const std::string& name);

    // Waits for the outcome of a checked request: true when the server reported no error.
    bool succeeded(xcb_void_cookie_t cookie);

    // A window property: its bytes and the format and type the server reports; none when the
    // property is missing or the window is gone. `type` XCB_ATOM_ANY accepts every type.
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        std::uint8_t format = 0;
        std::vector<std::uint8_t> data;
    };
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name,
                                     xcb_atom_t type = XCB_ATOM_ANY,
                                     std::uint32_t maxBytes = 1 << 16);
    // A 32-bit property's first value (CARDINAL, WINDOW, …).
    std::optional<std::uint32_t> property32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

  private:
    XConnection(xcb_connection_t* conn, xcb_screen_t* screen, int screenNumber)
        : conn_(conn), screen_(screen), screenNumber_(screenNumber) {}

    xcb_connection_t* conn_;
    xcb_screen_t* screen_;
    int screenNumber_;
    std::mutex atomsMutex_;
    std::map<std::string, xcb_atom_t> atoms_;
};
