#pragma once

#include <cstdint>
#include <functional>

// A surface above every window of the focused output that never takes the focus, a key or a
// click, and never pushes windows aside. Main thread only.
class OverlaySurface {
  public:
    // Where the surface goes, in the output's coordinates (its top left corner is 0,0).
    struct Frame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // The surface's pixels while they are drawn: premultiplied ARGB, 32 bits a pixel in the
    // machine's byte order, rows `stride` bytes apart, all transparent at first. On an output
    // that shows `scale` screen pixels per unit of the frame (HiDPI), there are `scale` times as
    // many in each direction: width and height count pixels, not units of the frame.
    struct Pixels {
        std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        int scale = 1;
    };
    using Painter = std::function<void(const Pixels&)>;

    virtual ~OverlaySurface() = default;
    // Brings the surface up at `frame`, or moves it there, and shows what `paint` draws. False
    // when it cannot be shown (no compositor, or it went away).
    virtual bool show(const Frame& frame, const Painter& paint) = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;

    // The descriptor the surface's events arrive on, -1 when there is none (any more): call
    // dispatch() whenever it is readable.
    virtual int eventDescriptor() const = 0;
    // Handles what arrived, without waiting.
    virtual void dispatch() = 0;
};
