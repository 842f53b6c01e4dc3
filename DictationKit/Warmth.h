#pragma once

#include <optional>

// How long the on-device model stays warm after it was last prepared.
namespace Warmth {

// Seconds after which the model counts as cold.
inline constexpr double maxAge = 600;

// True when the model was never warmed, or was warmed more than `age` seconds before `now`
// (both in seconds of the same clock).
inline bool isCold(std::optional<double> warmedAt, double now, double age = maxAge) {
    return !warmedAt || now - *warmedAt > age;
}

}  // namespace Warmth
