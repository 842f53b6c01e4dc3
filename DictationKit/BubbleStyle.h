#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/RawValue.h"

// The look of the preview bubble: a comic speech balloon or a classic dark rectangle.
enum class BubbleStyle { comic, classic };

// "comic" or "classic".
std::string rawValue(BubbleStyle style);

// Exactly "comic" or "classic"; any other text gives no style.
template <>
std::optional<BubbleStyle> fromRaw<BubbleStyle>(std::string_view text);

template <>
inline const std::vector<BubbleStyle> allCases<BubbleStyle>{BubbleStyle::comic,
                                                            BubbleStyle::classic};

// The style the stored preference asks for: anything but "classic" (including nothing stored)
// counts as comic.
BubbleStyle bubbleStyle(const std::optional<std::string>& stored);
