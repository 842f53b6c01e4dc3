#pragma once

#include <cstdint>

// One synthetic keyboard event of the paste chord.
struct KeyStep {
    std::uint16_t key = 0;         // virtual key code
    bool down = false;             // key-down when true, key-up when false
    std::uint64_t flags = 0;       // modifier mask set on the event before it is posted
    std::int64_t waitAfterMs = 0;  // sleep after posting it; 0 means none

    bool operator==(const KeyStep&) const = default;
};
