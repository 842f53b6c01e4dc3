#include "Dictation/platform/linux/X11ClipboardReader.h"

#include <algorithm>
#include <cstring>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/X11ClipboardAtoms.h"

X11ClipboardReader::X11ClipboardReader(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_atom_t selection, xcb_atom_t property, xcb_atom_t incr,
                                       Limits limits)
    : connection_(connection),
      root_(root),
      selection_(selection),
      property_(property),
      incr_(incr),
      limits_(limits) {
    createWindow();
}

X11ClipboardReader::~X11ClipboardReader() {
    cancel();
    xcb_destroy_window(connection_, window_);
    for (const xcb_window_t w : retired_) {
        xcb_destroy_window(connection_, w);
    }
}

void X11ClipboardReader::createWindow() {
    if (window_ != XCB_WINDOW_NONE) {
        // An abandoned transfer's owner may still write a chunk into the old window: it stays
        // (without our events) until several newer ones were abandoned too.
        const std::uint32_t none[] = {0};
        xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, none);
        retired_.push_back(window_);
        if (retired_.size() > maxRetired) {
            xcb_destroy_window(connection_, retired_.front());
            retired_.pop_front();
        }
    }
    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
}

void X11ClipboardReader::start(xcb_atom_t target, std::size_t maxBytes, Done done) {
    const auto now = Clock::now();
    active_ = Active{target, maxBytes, std::move(done), now + limits_.step, now + limits_.budget,
                     false,  {}};
    // Our owner shares this connection and ends a chunked transfer by clearing the requestor's
    // event mask: when that requestor was this window, the next owner's chunks would go unseen.
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, mask);
    xcb_delete_property(connection_, window_, property_);
    xcb_convert_selection(connection_, window_, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11ClipboardReader::cancel() {
    if (active_) {
        finish(std::nullopt, active_->incremental);
    }
}

std::optional<X11ClipboardReader::Clock::time_point> X11ClipboardReader::deadline() const {
    if (!active_) {
        return std::nullopt;
    }
    return std::min(active_->stepEnd, active_->totalEnd);
}

void X11ClipboardReader::expire(Clock::time_point now) {
    if (active_ && now >= *deadline()) {
        log("clipboard read: the owner stopped answering; read abandoned");
        finish(std::nullopt, true);
    }
}

void X11ClipboardReader::finish(std::optional<X11Converted> result, bool freshWindow) {
    auto done = std::move(active_->done);
    active_.reset();
    if (freshWindow) {
        createWindow();
        xcb_flush(connection_);
    }
    done(std::move(result));
}

std::optional<X11ClipboardReader::Taken> X11ClipboardReader::take(std::size_t maxBytes) {
    X11Reply<xcb_get_property_reply_t> size(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (!size) {
        return std::nullopt;
    }
    Taken taken;
    taken.value.type = size->type;
    taken.value.format = size->format;
    if (size->type == XCB_ATOM_NONE) {
        return taken;
    }
    if (size->bytes_after > maxBytes) {
        xcb_delete_property(connection_, window_, property_);
        taken.tooLarge = true;
        return taken;
    }
    X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         (size->bytes_after + 3) / 4),
        nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    taken.value.type = reply->type;
    taken.value.format = reply->format;
    taken.value.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             std::min(length, maxBytes));
    taken.tooLarge = length > maxBytes;
    return taken;
}

void X11ClipboardReader::onSelectionNotify(const xcb_selection_notify_event_t& event) {
    if (!active_ || active_->incremental || event.requestor != window_ ||
        event.selection != selection_ || event.target != active_->target) {
        return;
    }
    if (event.property == XCB_ATOM_NONE) {
        finish(std::nullopt, false);
        return;
    }
    auto taken = take(active_->maxBytes);
    if (!taken || taken->tooLarge || taken->value.type == XCB_ATOM_NONE) {
        if (taken && taken->tooLarge) {
            log("clipboard read: the data is over the size limit; not read");
        }
        finish(std::nullopt, false);
        return;
    }
    if (taken->value.type != incr_) {
        finish(std::move(taken->value), false);
        return;
    }
    // INCR: the property holds a lower bound of the size; deleting it asked for the first chunk.
    std::uint32_t announced = 0;
    if (taken->value.format == 32 && taken->value.bytes.size() >= 4) {
        std::memcpy(&announced, taken->value.bytes.data(), 4);
    }
    if (announced > active_->maxBytes) {
        log("clipboard read: the data is over the size limit; not read");
        finish(std::nullopt, true);
        return;
    }
    active_->incremental = true;
    active_->data.bytes.reserve(announced);
    active_->stepEnd = Clock::now() + limits_.step;
}

void X11ClipboardReader::onPropertyNotify(const xcb_property_notify_event_t& event) {
    if (!active_ || !active_->incremental || event.window != window_ || event.atom != property_ ||
        event.state != XCB_PROPERTY_NEW_VALUE) {
        return;
    }
    auto& data = active_->data;
    auto taken = take(active_->maxBytes - data.bytes.size());
    if (!taken || taken->tooLarge) {
        if (taken) {
            log("clipboard read: the data is over the size limit; not read");
        }
        finish(std::nullopt, true);
        return;
    }
    if (taken->value.type == XCB_ATOM_NONE) {
        return;  // already gone: not a chunk
    }
    if (taken->value.bytes.empty()) {
        finish(std::move(data), false);
        return;
    }
    if (data.type == XCB_ATOM_NONE) {
        data.type = taken->value.type;
        data.format = taken->value.format;
    }
    data.bytes += taken->value.bytes;
    active_->stepEnd = Clock::now() + limits_.step;
}
