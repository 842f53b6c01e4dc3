#include "DictationKit/HotkeyKeys.h"

namespace HotkeyKeys {

std::vector<Key> selectableWith(const PlatformWords& words) {
    std::vector<Key> keys{
        {rightAlt, std::string(words.rightAltKey), true, false},
        {rightSuper, std::string(words.rightSuperKey), true, true},
        {62, "Right Control", true, true},
        {60, "Right Shift", true, true},
    };
    if (words.fnKey) {
        keys.push_back({fnGlobe, "Fn / Globe", true, false});
    }
    keys.insert(
        keys.end(),
        {{105, "F13", false, false}, {107, "F14", false, false}, {113, "F15", false, false}});
    return keys;
}

std::string label(std::int64_t code) {
    for (const Key& key : selectable) {
        if (key.code == code) {
            return key.label;
        }
    }
    return "key " + std::to_string(code);
}

bool offered(std::int64_t code) {
    for (const Key& key : selectable) {
        if (key.code == code) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> flagBit(std::int64_t code) {
    for (const FlagBit& entry : flagBits) {
        if (entry.code == code) {
            return entry.bit;
        }
    }
    return std::nullopt;
}

bool modifierDown(std::int64_t code, std::uint64_t flags) {
    const std::optional<std::uint64_t> bit = flagBit(code);
    return bit.has_value() && (flags & *bit) != 0;
}

}  // namespace HotkeyKeys
