#include "Dictation/platform/linux/CanberraSounds.h"

#include <canberra.h>
#include <xcb/xcb.h>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/XConnection.h"

CanberraSounds::CanberraSounds(std::string display) : display_(std::move(display)) {}

CanberraSounds::~CanberraSounds() {
    queue_.drain();
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

std::string CanberraSounds::eventId(SoundEvent event) {
    switch (event) {
        case SoundEvent::start:
            return "audio-volume-change";
        case SoundEvent::stop:
            return "message";
        case SoundEvent::refusal:
            return "dialog-error";
    }
    return "bell";
}

void CanberraSounds::play(SoundEvent event) {
    queue_.async([this, event] { playOnQueue(event); });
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

void CanberraSounds::playOnQueue(SoundEvent event) {
    const std::string id = eventId(event);
    const std::string name = rawValue(event);
    if (context_ == nullptr && ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        failed("no sound context");
        return;
    }
    const int rc = ca_context_play(context_, 0, CA_PROP_EVENT_ID, id.c_str(),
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
