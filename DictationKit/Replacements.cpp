#include "DictationKit/Replacements.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "DictationKit/Text.h"

namespace Replacements {

namespace {

// One piece of text between two word boundaries: its byte range and its comparison form.
struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    bool space = false;
    std::string folded;
};

// The word break iterator of this thread (creating one is costly; using it is not).
icu::BreakIterator* wordBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return breaks.get();
}

// Byte offsets of the word boundaries of `s`, from 0 to s.size(). Without ICU's break data,
// every code point is a piece of its own.
std::vector<std::size_t> boundaries(std::string_view s) {
    std::vector<std::size_t> bounds{0};
    if (s.empty()) {
        return bounds;
    }
    icu::BreakIterator* breaks = wordBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = breaks
                      ? utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status)
                      : nullptr;
    if (text == nullptr || U_FAILURE(status)) {
        std::size_t at = 0;
        for (const std::string& character : Text::characters(s)) {
            at += character.size();
            bounds.push_back(at);
        }
        return bounds;
    }
    breaks->setText(text, status);
    for (int32_t b = breaks->next(); b != icu::BreakIterator::DONE; b = breaks->next()) {
        bounds.push_back(static_cast<std::size_t>(b));
    }
    // Detach the iterator from the text before the text goes.
    breaks->setText(icu::UnicodeString());
    utext_close(text);
    if (bounds.back() != s.size()) {
        bounds.push_back(s.size());
    }
    return bounds;
}

std::string folded(std::string_view s) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkcCasefold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString result;
    if (U_SUCCESS(status) && nfkcCasefold != nullptr) {
        result = nfkcCasefold->normalize(text, status);
    }
    if (U_FAILURE(status) || nfkcCasefold == nullptr) {
        result = text.foldCase();
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

bool isSpace(std::string_view s) {
    const std::u32string cps = Text::decode(s);
    return std::all_of(cps.begin(), cps.end(), Text::isWhitespace);
}

std::vector<Piece> pieces(std::string_view s) {
    const std::vector<std::size_t> bounds = boundaries(s);
    std::vector<Piece> all;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const std::string_view part = s.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
        const bool space = isSpace(part);
        all.push_back({bounds[i - 1], bounds[i], space, space ? " " : folded(part)});
    }
    return all;
}

// Adds `piece` to a key being built: a run of white space gives one space.
void extend(std::string& key, const Piece& piece) {
    if (!piece.space) {
        key += piece.folded;
    } else if (!key.empty() && key.back() != ' ') {
        key += ' ';
    }
}

}  // namespace

std::string key(std::string_view phrase) {
    std::string k;
    for (const Piece& piece : pieces(phrase)) {
        extend(k, piece);
    }
    if (!k.empty() && k.back() == ' ') {
        k.pop_back();
    }
    return k;
}

std::string apply(std::string_view text, const std::vector<Rule>& rules) {
    std::map<std::string, std::string> table;
    std::size_t longest = 0;
    for (const Rule& rule : rules) {
        std::string k = key(rule.heard);
        if (!k.empty()) {
            longest = std::max(longest, k.size());
            table.emplace(std::move(k), rule.written);
        }
    }
    if (table.empty()) {
        return std::string(text);
    }
    const std::vector<Piece> all = pieces(text);
    std::string out;
    std::size_t i = 0;
    while (i < all.size()) {
        std::optional<std::size_t> end;
        const std::string* written = nullptr;
        std::string k;
        for (std::size_t j = i; !all[i].space && j < all.size() && k.size() <= longest; ++j) {
            extend(k, all[j]);
            if (const auto it = table.find(k); it != table.end()) {
                end = j + 1;
                written = &it->second;
            }
        }
        if (end) {
            out += *written;
            i = *end;
        } else {
            out += text.substr(all[i].start, all[i].end - all[i].start);
            ++i;
        }
    }
    return out;
}

}  // namespace Replacements
