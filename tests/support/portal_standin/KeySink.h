#pragma once

#include <cstdint>

// Where the keys of a granted RemoteDesktop session go (evdev codes; state 1 pressed, 0
// released): the stand-in keeps them for the test, and one that hands them to a compositor types
// them there, as the real portal does.
class KeySink {
  public:
    virtual ~KeySink() = default;
    virtual void key(std::int32_t evdevCode, std::uint32_t state) = 0;
};
