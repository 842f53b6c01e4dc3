#include "DictationKit/BubbleStyle.h"

std::string rawValue(BubbleStyle style) {
    return style == BubbleStyle::classic ? "classic" : "comic";
}

template <>
std::optional<BubbleStyle> fromRaw<BubbleStyle>(std::string_view text) {
    for (BubbleStyle style : allCases<BubbleStyle>) {
        if (rawValue(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

BubbleStyle bubbleStyle(const std::optional<std::string>& stored) {
    return stored == "classic" ? BubbleStyle::classic : BubbleStyle::comic;
}
