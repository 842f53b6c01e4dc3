#pragma once

#include <cstdint>

// The modifier keys the user holds at this moment, in the event-flags encoding (generic masks
// such as 0x80000 Option plus the side-specific device bits). Safe to call from any thread; the
// paste queue polls it while it waits for the hotkey's release.
class ModifierState {
  public:
    virtual ~ModifierState() = default;
    virtual std::uint64_t flagsNow() = 0;
};
