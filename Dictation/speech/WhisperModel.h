#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One model of the catalogue, identified by its file name.
struct WhisperModel {
    std::string id;    // file name: the download URL's last part, the stamp key, the "model" value
    std::string name;  // label of the model picker
    std::string sha256;     // the published file's digest, 64 lowercase hexadecimal digits
    std::int64_t size = 0;  // the published file's size in bytes

    bool operator==(const WhisperModel&) const = default;

    // The built-in catalogue in the picker's order; the first entry is the default.
    static const std::vector<WhisperModel> all;
};

template <>
struct std::hash<WhisperModel> {
    std::size_t operator()(const WhisperModel& m) const noexcept {
        std::size_t h = std::hash<std::string>{}(m.id);
        for (const std::size_t part :
             {std::hash<std::string>{}(m.name), std::hash<std::string>{}(m.sha256),
              std::hash<std::int64_t>{}(m.size)}) {
            h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};
