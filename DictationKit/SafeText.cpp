#include "DictationKit/SafeText.h"

#include "DictationKit/Text.h"

namespace SafeText {

namespace {

constexpr char32_t lineFeed = 0x0A;
constexpr char32_t carriageReturn = 0x0D;
constexpr char32_t tab = 0x09;

bool isC0OrDelete(char32_t cp) {
    return cp < 0x20 || cp == 0x7F;
}

bool isC1(char32_t cp) {
    return cp >= 0x80 && cp <= 0x9F;
}

bool isBidiControl(char32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

bool unsafe(char32_t cp) {
    if (cp == lineFeed || cp == tab || cp == carriageReturn) {
        return false;
    }
    return isC0OrDelete(cp) || isC1(cp) || isBidiControl(cp);
}

Cleaned forPaste(std::string_view text) {
    const std::u32string cps = Text::decode(text);
    std::u32string kept;
    kept.reserve(cps.size());
    std::size_t removed = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        if (cp == carriageReturn) {
            const bool beforeLineFeed = i + 1 < cps.size() && cps[i + 1] == lineFeed;
            if (!beforeLineFeed) {
                kept.push_back(lineFeed);
            }
        } else if (unsafe(cp)) {
            ++removed;
        } else {
            kept.push_back(cp);
        }
    }
    return {Text::encode(kept), removed};
}

}  // namespace SafeText
