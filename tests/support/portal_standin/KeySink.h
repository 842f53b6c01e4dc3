#pragma once

#include <cstdint>

// Where the keys of a granted RemoteDesktop session go: the stand-in always keeps them for the
// test, and may also hand them to a compositor, as the desktop's own portal does.
class KeySink {
  public:
    virtual ~KeySink() = default;
    // A key by its evdev (Linux input) code; `state` 1 pressed, 0 released.
    virtual void key(std::int32_t evdevCode, std::uint32_t state) = 0;
};
