#include "Dictation/platform/linux/CanberraSounds.h"

#include <canberra.h>
#include <xcb/xcb.h>

#include "Dictation/core/Log.h"
#include "Dictation/platform/linux/XConnection.h"

CanberraSounds::CanberraSounds(std::string display) : display_(std::move(display)) {}

CanberraSounds::~CanberraSounds() {
    queue_.drain();
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

std::optional<std::string> CanberraSounds::eventId(const std::string& name) {
    if (name == "Tink") {
        return "audio-volume-change";
    }
    if (name == "Pop") {
        return "message";
    }
    if (name == "Basso") {
        return "dialog-error";
    }
    return std::nullopt;
}

void CanberraSounds::play(const std::string& name) {
    queue_.async([this, name] { playOnQueue(name); });
}

void CanberraSounds::beep() {
    queue_.async([this] {
        if (!bellConnection_ || bellConnection_->broken()) {
            bellConnection_ = XConnection::open(display_);
        }
        if (!bellConnection_) {
            failed("beep: no display");
            return;
        }
        xcb_bell(bellConnection_->get(), 0);
        xcb_flush(bellConnection_->get());
    });
}

void CanberraSounds::playOnQueue(const std::string& name) {
    const auto id = eventId(name);
    if (!id) {
        log("sound " + name + " unknown");
        return;
    }
    if (context_ == nullptr && ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        failed("no sound context");
        return;
    }
    const int rc = ca_context_play(context_, 0, CA_PROP_EVENT_ID, id->c_str(),
                                   CA_PROP_EVENT_DESCRIPTION, name.c_str(), nullptr);
    if (rc != CA_SUCCESS) {
        failed(ca_strerror(rc));
        // A fresh context next time: the server may have come back.
        ca_context_destroy(context_);
        context_ = nullptr;
    }
}

void CanberraSounds::failed(const std::string& what) {
    if (!loggedFailure_.exchange(true)) {
        log("sounds off: " + what);
    }
}
