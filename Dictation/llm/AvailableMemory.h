#pragma once

#include <cstdint>
#include <optional>

// The memory the system can give a program without swapping (MemAvailable of /proc/meminfo),
// in bytes; nothing when it cannot be read.
std::optional<std::int64_t> availableMemory();
