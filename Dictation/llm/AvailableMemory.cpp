#include "Dictation/llm/AvailableMemory.h"

#include <fstream>
#include <string>

std::optional<std::int64_t> availableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::int64_t value = 0;
    std::string unit;
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemAvailable:") {
            return value * 1024;  // kB
        }
    }
    return std::nullopt;
}
