#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

// The data of one conversion: the property's type and format and its bytes.
struct X11Converted {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    std::string bytes;
};

// Converts the CLIPBOARD selection to one target at a time, on the clipboard thread, through
// the events the thread hands it (no nested event loop). INCR transfers are followed chunk by
// chunk. A step that gets no answer in time, a transfer over its size cap or past its total
// budget ends with no data; the requestor window is then replaced, so late chunks of the
// abandoned transfer cannot reach the next one.
class X11ClipboardReader {
  public:
    using Clock = std::chrono::steady_clock;
    using Done = std::function<void(std::optional<X11Converted>)>;
    struct Limits {
        std::chrono::milliseconds step;    // longest wait for the owner's next step
        std::chrono::milliseconds budget;  // longest conversion, however it progresses
    };
    // How many windows of abandoned reads are kept.
    static constexpr std::size_t maxRetired = 8;

    X11ClipboardReader(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection,
                       xcb_atom_t property, xcb_atom_t incr, Limits limits);
    ~X11ClipboardReader();
    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    bool busy() const { return active_.has_value(); }
    // Starts a conversion (only when not busy); `done` is called once, on this thread.
    void start(xcb_atom_t target, std::size_t maxBytes, Done done);
    // Ends the conversion in flight with no data (the owner changed).
    void cancel();

    void onSelectionNotify(const xcb_selection_notify_event_t& event);
    void onPropertyNotify(const xcb_property_notify_event_t& event);
    xcb_window_t window() const { return window_; }

    std::optional<Clock::time_point> deadline() const;
    void expire(Clock::time_point now);

  private:
    struct Active {
        xcb_atom_t target;
        std::size_t maxBytes;
        Done done;
        Clock::time_point stepEnd;
        Clock::time_point totalEnd;
        bool incremental = false;
        X11Converted data;
    };
    // The property as taken (read and deleted); absent when it could not be read.
    struct Taken {
        X11Converted value;
        bool tooLarge = false;
    };

    std::optional<Taken> take(std::size_t maxBytes);
    void finish(std::optional<X11Converted> result, bool freshWindow);
    void createWindow();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t selection_;
    xcb_atom_t property_;
    xcb_atom_t incr_;
    Limits limits_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    // Windows of abandoned reads, kept a while: an owner still writing to a window that is gone
    // gets an X error, which ends many programs.
    std::deque<xcb_window_t> retired_;
    std::optional<Active> active_;
};
