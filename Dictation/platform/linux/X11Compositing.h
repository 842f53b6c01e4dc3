#pragma once

#include <memory>
#include <string>

class XConnection;

// Whether a compositing manager runs on the X screen: it owns the _NET_WM_CM_S<n> selection.
// Without one, translucent windows show black where they are transparent. Main thread.
class X11Compositing {
  public:
    // `display` empty: $DISPLAY. The connection is opened on the first question.
    explicit X11Compositing(std::string display = {});
    ~X11Compositing();
    X11Compositing(const X11Compositing&) = delete;
    X11Compositing& operator=(const X11Compositing&) = delete;

    // One round trip to the server; false when there is no display.
    bool managerRunning();

  private:
    std::string display_;
    std::unique_ptr<XConnection> connection_;
};
