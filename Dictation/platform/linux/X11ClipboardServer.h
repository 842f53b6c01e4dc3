#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/platform/linux/X11ClipboardAtoms.h"
#include "Dictation/platform/linux/X11ClipboardTargets.h"

// Serves the contents this system put on the CLIPBOARD, on the clipboard thread: answers every
// SelectionRequest (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS and the contents' types, promised
// ones produced on each request), with property None on failure. Data larger than one chunk goes
// by INCR, one chunk per PropertyDelete of the requestor; a transfer whose requestor stops
// taking chunks is dropped after the step timeout, and transfers in flight finish even after
// the ownership is lost.
class X11ClipboardServer {
  public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::size_t chunkBytes;          // larger data goes by INCR in chunks of this size
        std::chrono::milliseconds step;  // longest wait for the requestor to take a chunk
    };

    X11ClipboardServer(xcb_connection_t* connection, X11ClipboardAtoms& atoms, xcb_window_t owner,
                       xcb_atom_t selection, Limits limits);
    ~X11ClipboardServer();
    X11ClipboardServer(const X11ClipboardServer&) = delete;
    X11ClipboardServer& operator=(const X11ClipboardServer&) = delete;

    // Serves `contents` as owner from server time `since` on; the providers of the contents
    // replaced are told they are no longer needed.
    void serve(std::vector<X11ClipboardTargets::Served> contents, xcb_timestamp_t since);
    // Stops serving (cleared by us, or another owner took over); finishes the providers.
    void stop();
    bool owns() const { return owning_; }

    void onSelectionRequest(const xcb_selection_request_event_t& event);
    void onSelectionClear(const xcb_selection_clear_event_t& event);
    // Returns whether the event belonged to a transfer.
    bool onPropertyNotify(const xcb_property_notify_event_t& event);
    void onError(const xcb_generic_error_t& error);

    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now);
    std::size_t transfersInFlight() const { return transfers_.size(); }

  private:
    struct Entry {
        xcb_atom_t atom;
        X11ClipboardTargets::Served served;
    };
    struct Transfer {
        xcb_atom_t type;
        std::shared_ptr<const std::string> data;
        std::size_t offset = 0;
        bool ended = false;  // the zero-length chunk has been written
        Clock::time_point stepEnd;
        unsigned int lastSequence = 0;
    };
    using Key = std::pair<xcb_window_t, xcb_atom_t>;  // requestor window, property

    bool serveTarget(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool serveMultiple(xcb_window_t requestor, xcb_atom_t property);
    // The bytes a target is served with: its data, or its provider's, in Latin-1 for STRING.
    std::optional<std::shared_ptr<const std::string>> dataFor(const Entry& entry);
    std::optional<std::shared_ptr<const std::string>> givenDataFor(const Entry& entry);
    void sendChunk(const Key& key, Transfer& transfer);
    void watch(xcb_window_t requestor, bool on);
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void finishProviders();
    // Whether a promised type is offered.
    bool hasProvider() const;
    // Tells each provider of a request answered without it.
    void noticeRequest(const std::string& type);

    xcb_connection_t* connection_;
    X11ClipboardAtoms& atoms_;
    xcb_window_t owner_;
    xcb_atom_t selection_;
    Limits limits_;
    xcb_atom_t targets_, timestamp_, multiple_, saveTargets_, incr_, atomPair_, text_, utf8_;
    std::vector<Entry> contents_;
    bool owning_ = false;
    xcb_timestamp_t since_ = 0;
    std::map<Key, Transfer> transfers_;
};
