#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/RawValue.h"

// The paste-keys setting ("rdpPasteKeys"): auto_ chooses the keys by the target; the others
// apply to every target (cmd and ctrl both post Ctrl+V on Linux). A missing or unknown stored
// text counts as auto_.
enum class PasteKeys { auto_, cmd, ctrl, ctrlShift, shiftInsert };

// "auto", "cmd", "ctrl", "ctrlShift", "shiftInsert".
std::string rawValue(PasteKeys keys);

// Exactly the stored texts; anything else gives nothing.
template <>
std::optional<PasteKeys> fromRaw<PasteKeys>(std::string_view text);

template <>
inline const std::vector<PasteKeys> allCases<PasteKeys>{PasteKeys::auto_, PasteKeys::cmd,
                                                        PasteKeys::ctrl, PasteKeys::ctrlShift,
                                                        PasteKeys::shiftInsert};
