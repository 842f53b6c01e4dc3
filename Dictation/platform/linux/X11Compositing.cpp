#include "Dictation/platform/linux/X11Compositing.h"

#include <string>
#include <utility>

#include "Dictation/platform/linux/XConnection.h"

X11Compositing::X11Compositing(std::string display) : display_(std::move(display)) {}

X11Compositing::~X11Compositing() = default;

bool X11Compositing::managerRunning() {
    if (!connection_ || connection_->broken()) {
        connection_ = XConnection::open(display_);
    }
    if (!connection_) {
        return false;
    }
    const xcb_atom_t selection =
        connection_->atom("_NET_WM_CM_S" + std::to_string(connection_->screenNumber()));
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_connection_t* c = connection_->get();
    XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}
