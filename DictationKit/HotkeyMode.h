#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/RawValue.h"

// Which key started a recording: the hold-to-talk key or the Write key.
enum class HotkeyMode { dictate, write };

// "dictate" or "write".
std::string rawValue(HotkeyMode mode);

// Exactly "dictate" or "write"; any other text gives no mode.
template <>
std::optional<HotkeyMode> fromRaw<HotkeyMode>(std::string_view text);

template <>
inline const std::vector<HotkeyMode> allCases<HotkeyMode>{HotkeyMode::dictate, HotkeyMode::write};
