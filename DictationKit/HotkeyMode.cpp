#include "DictationKit/HotkeyMode.h"

std::string rawValue(HotkeyMode mode) {
    return mode == HotkeyMode::write ? "write" : "dictate";
}

template <>
std::optional<HotkeyMode> fromRaw<HotkeyMode>(std::string_view text) {
    for (HotkeyMode mode : allCases<HotkeyMode>) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}
