#include "DictationKit/PreviewText.h"

#include <algorithm>
#include <cmath>

#include "DictationKit/Text.h"

namespace PreviewText {

namespace {

bool isLetterOrDigit(char32_t cp) {
    return Text::isLetterOrNumber(cp);
}

// Whether a user-perceived character is a letter or digit (by its first code point).
bool characterIsLetterOrDigit(std::string_view character) {
    const std::u32string cps = Text::decode(character);
    return !cps.empty() && isLetterOrDigit(cps.front());
}

std::size_t lettersAndDigits(std::string_view s) {
    std::size_t count = 0;
    for (const std::string& character : Text::characters(s)) {
        if (characterIsLetterOrDigit(character)) {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> lowered(std::vector<std::string> words) {
    for (std::string& word : words) {
        word = Text::lower(word);
    }
    return words;
}

// How many times a phrase of n words must follow itself to count as a loop.
std::size_t repetitionsFor(std::size_t n) {
    if (n == 1) {
        return 4;
    }
    return n <= 3 ? 3 : 2;
}

// Whether the n words at `start` are followed by r - 1 copies of themselves.
bool repeats(const std::vector<std::string>& words, std::size_t start, std::size_t n,
             std::size_t r) {
    for (std::size_t copy = 1; copy < r; ++copy) {
        for (std::size_t k = 0; k < n; ++k) {
            if (words[start + copy * n + k] != words[start + k]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool isNonSpeech(std::string_view text) {
    static const Text::Regex tags(R"(\[[^\[\]]*\]|\([^()]*\)|\*[^*]*\*)");
    const std::string trimmed = Text::trim(text);
    if (lettersAndDigits(tags.replace(trimmed, " ")) <= 1) {
        return true;
    }
    const std::vector<std::string> words =
        lowered(Text::split(trimmed, [](char32_t cp) { return !isLetterOrDigit(cp); }));
    if (words.size() < 2) {
        return false;
    }
    return Text::length(words.front()) == 1 &&
           std::all_of(words.begin(), words.end(),
                       [&](const std::string& word) { return word == words.front(); });
}

std::vector<std::string> countingWords(std::string_view text) {
    std::vector<std::string> pieces =
        lowered(Text::split(text, [](char32_t cp) { return !isLetterOrDigit(cp) && cp != U'\''; }));
    std::erase_if(pieces, [](const std::string& piece) {
        const std::u32string cps = Text::decode(piece);
        return std::none_of(cps.begin(), cps.end(), isLetterOrDigit);
    });
    return pieces;
}

bool isLoop(std::string_view text) {
    const std::vector<std::string> words = countingWords(text);
    for (std::size_t n = 1; n <= 8; ++n) {
        const std::size_t r = repetitionsFor(n);
        if (words.size() < n * r) {
            continue;
        }
        for (std::size_t start = 0; start + n * r <= words.size(); ++start) {
            if (repeats(words, start, n, r)) {
                return true;
            }
        }
    }
    return false;
}

std::int64_t maxWords(double audioSeconds) {
    // Kept within a range that any word count fits and no conversion overflows.
    constexpr double most = 1e15;
    const double words = std::ceil(audioSeconds * 6);
    if (std::isnan(words)) {
        return 4;
    }
    return static_cast<std::int64_t>(std::clamp(words, -most, most)) + 4;
}

bool shouldShow(std::string_view text, double audioSeconds) {
    if (isNonSpeech(text) || isLoop(text)) {
        return false;
    }
    return static_cast<std::int64_t>(countingWords(text).size()) <= maxWords(audioSeconds);
}

}  // namespace PreviewText
