#include "Dictation/platform/linux/X11Workspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/XConnection.h"

extern char** environ;

namespace {

std::vector<xcb_window_t> windows(const XConnection::Property& p) {
    std::vector<xcb_window_t> list(p.data.size() / 4);
    if (p.format == 32 && !list.empty()) {
        std::memcpy(list.data(), p.data.data(), list.size() * 4);
    }
    return list;
}

// The class part of WM_CLASS ("instance\0class\0").
std::optional<std::string> windowClass(XConnection& conn, xcb_window_t window) {
    const auto p = conn.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!p) {
        return std::nullopt;
    }
    const std::string value(p->data.begin(), p->data.end());
    const auto split = value.find('\0');
    if (split == std::string::npos || split + 1 >= value.size()) {
        return std::nullopt;
    }
    std::string cls = value.substr(split + 1);
    cls.erase(cls.find('\0') == std::string::npos ? cls.size() : cls.find('\0'));
    return cls.empty() ? std::nullopt : std::optional<std::string>(cls);
}

}  // namespace

X11Workspace::X11Workspace(std::string display) : display_(std::move(display)) {}

X11Workspace::~X11Workspace() = default;

XConnection* X11Workspace::connection() {
    if (!conn_ || conn_->broken()) {
        conn_ = XConnection::open(display_);
    }
    return conn_.get();
}

std::optional<FocusTarget> X11Workspace::frontmostApplication() {
    std::lock_guard lock(mutex_);
    XConnection* conn = connection();
    if (conn == nullptr) {
        return std::nullopt;
    }
    const auto active =
        conn->property32(conn->root(), conn->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_NONE) {
        return std::nullopt;
    }
    const auto pid = conn->property32(*active, conn->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return FocusTarget{static_cast<std::int32_t>(pid.value_or(0)), windowClass(*conn, *active)};
}

bool X11Workspace::isFrontmost(std::int32_t pid) {
    const auto front = frontmostApplication();
    return front && front->pid == pid && pid != 0;
}

namespace {

// The topmost window of that process (the stacking list runs bottom to top); none without a
// window manager or a window of it.
std::optional<xcb_window_t> topWindowOf(XConnection& conn, std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto clients =
        conn.property(conn.root(), conn.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (!clients) {
        return std::nullopt;
    }
    const auto list = windows(*clients);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const auto owner = conn.property32(*it, conn.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (owner && static_cast<std::int32_t>(*owner) == pid) {
            return *it;
        }
    }
    return std::nullopt;
}

}  // namespace

bool X11Workspace::activate(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    XConnection* conn = connection();
    if (conn == nullptr) {
        return false;
    }
    const auto window = topWindowOf(*conn, pid);
    if (!window) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = conn->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // the request comes from a pager-like tool: honour it
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn->get(), 0, conn->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(conn->get());
    return true;
}

bool X11Workspace::hasApplication(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    XConnection* conn = connection();
    return conn != nullptr && topWindowOf(*conn, pid).has_value();
}

bool X11Workspace::open(const std::string& urlOrPath) {
    // A leading "-" would read as an option of xdg-open.
    if (urlOrPath.empty() || urlOrPath.front() == '-') {
        log("open refused: not a URL or a path");
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = urlOrPath;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0) {
        log("open failed: xdg-open could not be started");
        return false;
    }
    // Reaped in the background; nothing waits for the application it starts.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}
