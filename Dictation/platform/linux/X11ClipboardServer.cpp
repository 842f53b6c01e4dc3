#include "Dictation/platform/linux/X11ClipboardServer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Dictation/base/Log.h"

X11ClipboardServer::X11ClipboardServer(xcb_connection_t* connection, X11ClipboardAtoms& atoms,
                                       xcb_window_t owner, xcb_atom_t selection, Limits limits)
    : connection_(connection),
      atoms_(atoms),
      owner_(owner),
      selection_(selection),
      limits_(limits) {
    const auto a =
        atoms_.intern(std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
                                               "INCR", "ATOM_PAIR", "TEXT", "UTF8_STRING"});
    targets_ = a[0];
    timestamp_ = a[1];
    multiple_ = a[2];
    saveTargets_ = a[3];
    incr_ = a[4];
    atomPair_ = a[5];
    text_ = a[6];
    utf8_ = a[7];
}

X11ClipboardServer::~X11ClipboardServer() {
    stop();
    for (const auto& [key, transfer] : transfers_) {
        watch(key.first, false);
    }
}

void X11ClipboardServer::serve(std::vector<X11ClipboardTargets::Served> contents,
                               xcb_timestamp_t since) {
    std::vector<std::string> names;
    names.reserve(contents.size());
    for (const auto& s : contents) {
        names.push_back(s.type);
    }
    const auto atoms = atoms_.intern(names);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (atoms[i] != XCB_ATOM_NONE) {
            entries.push_back({atoms[i], std::move(contents[i])});
        }
    }
    // Providers that stay keep serving; the others are let go.
    std::erase_if(contents_, [&](const Entry& old) {
        return !old.served.provider ||
               std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
                   return e.served.provider == old.served.provider;
               });
    });
    finishProviders();
    contents_ = std::move(entries);
    owning_ = true;
    since_ = since;
}

void X11ClipboardServer::stop() {
    finishProviders();
    owning_ = false;
}

void X11ClipboardServer::finishProviders() {
    std::vector<std::shared_ptr<PasteboardDataProvider>> providers;
    for (const auto& e : contents_) {
        if (e.served.provider &&
            std::find(providers.begin(), providers.end(), e.served.provider) == providers.end()) {
            providers.push_back(e.served.provider);
        }
    }
    contents_.clear();
    for (const auto& p : providers) {
        p->pasteboardFinishedWithDataProvider();
    }
}

void X11ClipboardServer::onSelectionClear(const xcb_selection_clear_event_t& event) {
    // A clear older than our ownership belongs to an earlier one of ours.
    if (event.selection == selection_ && owning_ && event.time >= since_) {
        stop();
    }
}

void X11ClipboardServer::onSelectionRequest(const xcb_selection_request_event_t& event) {
    // Obsolete clients give no property: the target names it.
    const xcb_atom_t property = event.property == XCB_ATOM_NONE ? event.target : event.property;
    bool ok = false;
    const bool current = event.time == XCB_CURRENT_TIME || event.time >= since_;
    if (owning_ && current && event.selection == selection_ && event.owner == owner_) {
        if (event.target == multiple_) {
            ok = event.property != XCB_ATOM_NONE && serveMultiple(event.requestor, property);
        } else {
            ok = serveTarget(event.requestor, event.target, property);
        }
    }
    notify(event, ok ? property : xcb_atom_t{XCB_ATOM_NONE});
}

bool X11ClipboardServer::serveTarget(xcb_window_t requestor, xcb_atom_t target,
                                     xcb_atom_t property) {
    if (target == targets_) {
        noticeRequest(PasteboardTypeList);
        std::vector<xcb_atom_t> list{targets_, multiple_, timestamp_, saveTargets_};
        for (const auto& e : contents_) {
            list.push_back(e.atom);
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(list.size()), list.data());
        return true;
    }
    if (target == timestamp_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &since_);
        return true;
    }
    if (target == saveTargets_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM,
                            32, 0, nullptr);
        return true;
    }
    const auto entry = std::find_if(contents_.begin(), contents_.end(),
                                    [&](const Entry& e) { return e.atom == target; });
    if (entry == contents_.end()) {
        if (hasProvider()) {
            const auto name = atoms_.names({target}).front();
            noticeRequest(name.value_or("?"));
        }
        return false;
    }
    const auto data = dataFor(*entry);
    if (!data) {
        return false;
    }
    const xcb_atom_t type = target == text_ ? utf8_ : target;
    if ((*data)->size() <= limits_.chunkBytes) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<std::uint32_t>((*data)->size()), (*data)->data());
        return true;
    }
    // INCR: announce the size; each deletion of the property by the requestor asks for a chunk.
    watch(requestor, true);
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>((*data)->size(), std::numeric_limits<std::uint32_t>::max()));
    const auto cookie = xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                                            incr_, 32, 1, &size);
    transfers_[{requestor, property}] =
        Transfer{type, *data, 0, false, Clock::now() + limits_.step, cookie.sequence};
    return true;
}

bool X11ClipboardServer::hasProvider() const {
    return std::any_of(contents_.begin(), contents_.end(),
                       [](const Entry& e) { return e.served.provider != nullptr; });
}

void X11ClipboardServer::noticeRequest(const std::string& type) {
    std::vector<std::shared_ptr<PasteboardDataProvider>> told;
    for (const auto& e : contents_) {
        const auto& p = e.served.provider;
        if (p && std::find(told.begin(), told.end(), p) == told.end()) {
            told.push_back(p);
            p->pasteboardNoticedRequest(type);
        }
    }
}

bool X11ClipboardServer::serveMultiple(xcb_window_t requestor, xcb_atom_t property) {
    X11Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, requestor, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                               nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    std::vector<xcb_atom_t> pairs(count - count % 2);
    std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), pairs.size() * 4);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const bool ok = pairs[i] != multiple_ && pairs[i + 1] != XCB_ATOM_NONE &&
                        serveTarget(requestor, pairs[i], pairs[i + 1]);
        if (!ok) {
            pairs[i + 1] = XCB_ATOM_NONE;
        }
    }
    const xcb_atom_t type = reply->type == XCB_ATOM_NONE ? atomPair_ : reply->type;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
}

std::optional<std::shared_ptr<const std::string>> X11ClipboardServer::dataFor(const Entry& entry) {
    auto data = givenDataFor(entry);
    if (data && entry.served.asLatin1) {
        return std::make_shared<const std::string>(X11ClipboardTargets::latin1(**data));
    }
    return data;
}

std::optional<std::shared_ptr<const std::string>> X11ClipboardServer::givenDataFor(
    const Entry& entry) {
    if (entry.served.data) {
        return entry.served.data;
    }
    if (!entry.served.provider) {
        return std::nullopt;
    }
    try {
        auto data = entry.served.provider->provideDataForType(entry.served.type);
        if (!data) {
            return std::nullopt;
        }
        return std::make_shared<const std::string>(std::move(*data));
    } catch (...) {
        log("clipboard: the promised data of " + entry.served.type + " could not be made");
        return std::nullopt;
    }
}

bool X11ClipboardServer::onPropertyNotify(const xcb_property_notify_event_t& event) {
    const auto it = transfers_.find({event.window, event.atom});
    if (it == transfers_.end()) {
        return false;
    }
    if (event.state == XCB_PROPERTY_DELETE) {
        sendChunk(it->first, it->second);
    }
    return true;
}

void X11ClipboardServer::sendChunk(const Key& key, Transfer& transfer) {
    const std::size_t left = transfer.data->size() - transfer.offset;
    const std::size_t chunk = std::min(left, limits_.chunkBytes);
    const auto cookie = xcb_change_property(
        connection_, XCB_PROP_MODE_REPLACE, key.first, key.second, transfer.type, 8,
        static_cast<std::uint32_t>(chunk), transfer.data->data() + transfer.offset);
    transfer.offset += chunk;
    transfer.lastSequence = cookie.sequence;
    transfer.stepEnd = Clock::now() + limits_.step;
    if (chunk == 0) {
        // The zero-length chunk ends the transfer.
        const Key ended = key;
        transfers_.erase(ended);
        watch(ended.first, false);
    }
}

void X11ClipboardServer::watch(xcb_window_t requestor, bool on) {
    if (!on && std::any_of(transfers_.begin(), transfers_.end(),
                           [&](const auto& t) { return t.first.first == requestor; })) {
        return;
    }
    const std::uint32_t mask[] = {on ? std::uint32_t{XCB_EVENT_MASK_PROPERTY_CHANGE} : 0u};
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, mask);
}

void X11ClipboardServer::notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &event, sizeof event);
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
}

void X11ClipboardServer::onError(const xcb_generic_error_t& error) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->second.lastSequence == error.full_sequence) {
            log("clipboard: a transfer failed (X error " + std::to_string(error.error_code) +
                "); dropped");
            const xcb_window_t requestor = it->first.first;
            transfers_.erase(it);
            watch(requestor, false);
            return;
        }
    }
}

std::optional<X11ClipboardServer::Clock::time_point> X11ClipboardServer::deadline() const {
    std::optional<Clock::time_point> earliest;
    for (const auto& [key, t] : transfers_) {
        if (!earliest || t.stepEnd < *earliest) {
            earliest = t.stepEnd;
        }
    }
    return earliest;
}

void X11ClipboardServer::expire(Clock::time_point now) {
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (it->second.stepEnd <= now) {
            log("clipboard: a reader stopped taking the data; transfer dropped");
            const xcb_window_t requestor = it->first.first;
            it = transfers_.erase(it);
            watch(requestor, false);
        } else {
            ++it;
        }
    }
}
