#include "Dictation/platform/linux/X11Permissions.h"

#include <xcb/xtest.h>

#include "Dictation/platform/Workspace.h"
#include "Dictation/platform/linux/XConnection.h"
#include "Dictation/platform/linux/XInput.h"

X11Permissions::X11Permissions(Workspace& workspace, std::string settingsUrl, std::string display)
    : workspace_(workspace), settingsUrl_(std::move(settingsUrl)), display_(std::move(display)) {}

X11Permissions::~X11Permissions() = default;

X11Permissions::Grants X11Permissions::grants(bool askAgain) {
    std::lock_guard lock(mutex_);
    const bool connected = conn_ && !conn_->broken();
    if (cached_ && connected && !askAgain) {
        return *cached_;
    }
    if (!connected) {
        conn_ = XConnection::open(display_);
    }
    Grants g;
    if (conn_) {
        const xcb_query_extension_reply_t* xtest =
            xcb_get_extension_data(conn_->get(), &xcb_test_id);
        g.xtest = xtest != nullptr && xtest->present != 0;
        g.xinput = XInput::available(*conn_);
    }
    cached_ = g;
    return g;
}

bool X11Permissions::accessibilityTrusted() {
    return grants(false).xtest;
}

bool X11Permissions::accessibilityTrustedWithPrompt() {
    return grants(true).xtest;
}

bool X11Permissions::inputMonitoringGranted() {
    return grants(false).xinput;
}

bool X11Permissions::requestInputMonitoring() {
    return grants(true).xinput;
}

void X11Permissions::openSettings(PermissionPage) {
    workspace_.open(settingsUrl_);
}
