#include "DictationKit/HotkeyKeys.h"

namespace HotkeyKeys {

std::string label(std::int64_t code) {
    for (const Key& key : selectable) {
        if (key.code == code) {
            return key.label;
        }
    }
    return "key " + std::to_string(code);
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
