#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <functional>
#include <thread>

#include "Dictation/platform/linux/XConnection.h"

// Reads the events of one X connection on a thread of its own and hands each to `onEvent` (on
// that thread). `onBroken` is called once when the connection fails. Requests made on the same
// connection from other threads may pull events into xcb's queue: call wake() after them so
// those events are read too. The destructor stops the thread.
class XEventReader {
  public:
    using EventHandler = std::function<void(XReply<xcb_generic_event_t>)>;

    XEventReader(xcb_connection_t* conn, EventHandler onEvent, std::function<void()> onBroken);
    ~XEventReader();
    XEventReader(const XEventReader&) = delete;
    XEventReader& operator=(const XEventReader&) = delete;

    void wake();

  private:
    void run();

    xcb_connection_t* conn_;
    EventHandler onEvent_;
    std::function<void()> onBroken_;
    int wakeFd_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
