#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The application a paste is meant for: its process and, when known, its identifier (on X11 the
// WM_CLASS class of its window).
struct FocusTarget {
    std::int32_t pid = 0;
    std::optional<std::string> appId;

    bool operator==(const FocusTarget&) const = default;
};
