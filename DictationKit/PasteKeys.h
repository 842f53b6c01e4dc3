#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/RawValue.h"

// The Remote Desktop paste-keys setting ("rdpPasteKeys"): which modifier the paste chord uses
// for a Remote Desktop client. A missing or unknown stored text counts as auto_.
enum class PasteKeys { auto_, cmd, ctrl };

// "auto", "cmd", "ctrl".
std::string rawValue(PasteKeys keys);

// Exactly the three stored texts; anything else gives nothing.
template <>
std::optional<PasteKeys> fromRaw<PasteKeys>(std::string_view text);

template <>
inline const std::vector<PasteKeys> allCases<PasteKeys>{PasteKeys::auto_, PasteKeys::cmd,
                                                        PasteKeys::ctrl};

// True exactly when the target is a Remote Desktop client and the setting is not cmd: every
// other application gets Command+V whatever the setting.
bool useCtrl(const std::optional<std::string>& appId, PasteKeys setting);
