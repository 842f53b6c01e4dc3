#include "DictationKit/VocabularyTerms.h"

#include "DictationKit/Text.h"

namespace VocabularyTerms {

namespace {

bool isHyphen(char32_t cp) {
    return cp == U'-' || cp == U'\u2010' || cp == U'\u2011';
}

bool isApostrophe(char32_t cp) {
    return cp == U'\'' || cp == U'\u2019';
}

bool allowed(char32_t cp) {
    return Text::isLetter(cp) || Text::isDigit(cp) || isHyphen(cp) || isApostrophe(cp) ||
           cp == U' ';
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == U'\u2028' || cp == U'\u2029';
}

}  // namespace

std::string normalized(std::string_view term) {
    return Text::join(Text::splitWhitespace(term), " ");
}

std::optional<std::string> problem(std::string_view term) {
    if (term.empty()) {
        return "Type a word or a phrase.";
    }
    if (Text::length(term) > maxCharacters) {
        return "Keep it to " + std::to_string(maxCharacters) + " characters.";
    }
    for (const char32_t cp : Text::decode(term)) {
        if (!allowed(cp)) {
            return "Use letters, digits, hyphens, apostrophes and spaces only (not \u201c" +
                   Text::encode(cp) + "\u201d).";
        }
    }
    return std::nullopt;
}

std::optional<std::string> writtenProblem(std::string_view written) {
    if (written.empty()) {
        return "Type the text to write.";
    }
    if (Text::length(written) > maxCharacters * 4) {
        return "Keep it to " + std::to_string(maxCharacters * 4) + " characters.";
    }
    for (const char32_t cp : Text::decode(written)) {
        if (isControl(cp)) {
            return "Write one line of text.";
        }
    }
    return std::nullopt;
}

}  // namespace VocabularyTerms
