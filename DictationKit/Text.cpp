#include "DictationKit/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace Text {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Reads one code point of `s` at byte `i` and moves `i` past it. An ill-formed sequence reads as
// U+FFFD and consumes its maximal well-formed prefix (at least one byte), the substitution that
// ICU's own converters make.
char32_t next(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<std::uint8_t>(s[i++]);
    if (b0 < 0x80) {
        return b0;
    }
    int need = 0;
    char32_t cp = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return replacementCharacter;
    }
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) {
            return replacementCharacter;
        }
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b < lo || b > hi) {
            return replacementCharacter;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
        ++i;
    }
    return cp;
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = replacementCharacter;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        if (next(s, i) == replacementCharacter && s.substr(from, i - from) != "\uFFFD") {
            return false;
        }
    }
    return true;
}

icu::UnicodeString toUnicode(std::string_view s) {
    if (isValidUTF8(s)) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(
            s.data(), static_cast<int32_t>(std::min<std::size_t>(s.size(), INT32_MAX))));
    }
    icu::UnicodeString u;
    std::size_t i = 0;
    while (i < s.size()) {
        u.append(static_cast<UChar32>(next(s, i)));
    }
    return u;
}

std::string toUTF8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The character break iterator of this thread (creating one is costly; using it is not).
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return breaks.get();
}

// Byte offsets of the character boundaries of `s`, from 0 to s.size().
std::vector<std::size_t> characterBoundaries(std::string_view s) {
    std::vector<std::size_t> bounds{0};
    if (s.empty()) {
        return bounds;
    }
    if (isASCII(s)) {
        // In ASCII every byte is a character, except that CR LF is one.
        for (std::size_t i = 1; i <= s.size(); ++i) {
            if (!(i < s.size() && s[i - 1] == '\r' && s[i] == '\n')) {
                bounds.push_back(i);
            }
        }
        return bounds;
    }
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = breaks
                      ? utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status)
                      : nullptr;
    if (text == nullptr || U_FAILURE(status)) {
        // Without ICU's break data, fall back to one character per code point.
        std::size_t i = 0;
        while (i < s.size()) {
            next(s, i);
            bounds.push_back(i);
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

}  // namespace

// --- Code points ---------------------------------------------------------------------------

std::u32string decode(std::string_view s) {
    std::u32string cps;
    cps.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        cps.push_back(next(s, i));
    }
    return cps;
}

std::string encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) {
        append(out, cp);
    }
    return out;
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

bool isWhitespace(char32_t cp) {
    if (cp < 0x80) {
        return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    }
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
}

bool isLetter(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    }
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
            return true;
        default:
            return false;
    }
}

bool isNumber(char32_t cp) {
    if (cp < 0x80) {
        return cp >= '0' && cp <= '9';
    }
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool isDigit(char32_t cp) {
    if (cp < 0x80) {
        return cp >= '0' && cp <= '9';
    }
    return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isPunctuation(char32_t cp) {
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONNECTOR_PUNCTUATION:
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

std::string valid(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        const char32_t cp = next(s, i);
        if (cp == replacementCharacter) {
            append(out, cp);
        } else {
            out.append(s.substr(from, i - from));
        }
    }
    return out;
}

// --- Characters ------------------------------------------------------------------------------

std::size_t length(std::string_view s) {
    return characterBoundaries(s).size() - 1;
}

std::vector<std::string> characters(std::string_view s) {
    const std::vector<std::size_t> bounds = characterBoundaries(s);
    std::vector<std::string> chars;
    chars.reserve(bounds.size() - 1);
    for (std::size_t k = 1; k < bounds.size(); ++k) {
        chars.emplace_back(s.substr(bounds[k - 1], bounds[k] - bounds[k - 1]));
    }
    return chars;
}

std::string firstCharacter(std::string_view s) {
    const std::vector<std::size_t> bounds = characterBoundaries(s);
    return std::string(s.substr(0, bounds.size() >= 2 ? bounds[1] : 0));
}

std::string lastCharacter(std::string_view s) {
    const std::vector<std::size_t> bounds = characterBoundaries(s);
    return std::string(s.substr(bounds.size() >= 2 ? bounds[bounds.size() - 2] : s.size()));
}

std::string dropFirst(std::string_view s, std::size_t n) {
    const std::vector<std::size_t> bounds = characterBoundaries(s);
    return std::string(s.substr(bounds[std::min(n, bounds.size() - 1)]));
}

// --- Trimming and case ---------------------------------------------------------------------

std::string trim(std::string_view s, const std::function<bool(char32_t)>& strip) {
    std::size_t first = s.size();
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        if (!strip(next(s, i))) {
            first = std::min(first, from);
            last = i;
        }
    }
    return first < last ? std::string(s.substr(first, last - first)) : std::string();
}

std::string trim(std::string_view s) {
    return trim(s, isWhitespace);
}

std::string trimSpacesAndTabs(std::string_view s) {
    return trim(s, [](char32_t cp) { return cp == ' ' || cp == '\t'; });
}

std::string lower(std::string_view s) {
    if (isASCII(s)) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString u = toUnicode(s);
    u.toLower(icu::Locale::getRoot());
    return toUTF8(u);
}

// --- Searching, replacing, splitting -------------------------------------------------------

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return std::string(s);
    }
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (std::size_t hit = s.find(from); hit != std::string_view::npos; hit = s.find(from, pos)) {
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::vector<std::string> split(std::string_view s,
                               const std::function<bool(char32_t)>& isSeparator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        if (isSeparator(next(s, i))) {
            if (from > start) {
                pieces.emplace_back(s.substr(start, from - start));
            }
            start = i;
        }
    }
    if (s.size() > start) {
        pieces.emplace_back(s.substr(start));
    }
    return pieces;
}

std::vector<std::string> splitWhitespace(std::string_view s) {
    return split(s, isWhitespace);
}

std::vector<std::string> components(std::string_view s, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(s);
        return pieces;
    }
    std::size_t pos = 0;
    for (std::size_t hit = s.find(separator); hit != std::string_view::npos;
         hit = s.find(separator, pos)) {
        pieces.emplace_back(s.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    pieces.emplace_back(s.substr(pos));
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0) {
            out.append(separator);
        }
        out.append(pieces[k]);
    }
    return out;
}

// --- Regular expressions ---------------------------------------------------------------------

namespace {

// The match engine's work budget per call, in ICU's time-limit units (each a fixed number of
// engine steps, roughly a millisecond); far above what any real text needs.
constexpr int32_t regexWorkLimit = 2000;

// Turns UTF-16 offsets of the decoded text into byte offsets of the UTF-8 text, walking forward
// from the last position asked for. An earlier position is walked to from the anchor (the start
// of the current match) when it lies after it, else from the start of the text.
class OffsetMap {
  public:
    explicit OffsetMap(std::string_view s) : s_(s) {}

    std::size_t byteOffset(int32_t unit) {
        if (unit < unit_) {
            const bool fromAnchor = unit >= anchorUnit_;
            unit_ = fromAnchor ? anchorUnit_ : 0;
            byte_ = fromAnchor ? anchorByte_ : 0;
        }
        while (unit_ < unit && byte_ < s_.size()) {
            unit_ += next(s_, byte_) > 0xFFFF ? 2 : 1;
        }
        return byte_;
    }

    // Makes the position last asked for the anchor.
    void anchor() {
        anchorUnit_ = unit_;
        anchorByte_ = byte_;
    }

  private:
    std::string_view s_;
    int32_t unit_ = 0;
    std::size_t byte_ = 0;
    int32_t anchorUnit_ = 0;
    std::size_t anchorByte_ = 0;
};

// One search over one text: owns the decoded text and ICU's matcher.
class Search {
  public:
    Search(const icu::RegexPattern& pattern, std::string_view s)
        : s_(s), text_(toUnicode(s)), map_(s) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(text_, status));
        if (U_FAILURE(status)) {
            matcher_.reset();
            return;
        }
        matcher_->setTimeLimit(regexWorkLimit, status);
    }

    // The next match; false at the end or when the work budget ran out.
    bool findNext() {
        if (!matcher_) {
            return false;
        }
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->find(status) && U_SUCCESS(status);
    }

    bool matchesWhole() {
        if (!matcher_) {
            return false;
        }
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->matches(status) && U_SUCCESS(status);
    }

    Match current() {
        Match m;
        UErrorCode status = U_ZERO_ERROR;
        m.start = map_.byteOffset(matcher_->start(status));
        map_.anchor();
        m.end = map_.byteOffset(matcher_->end(status));
        m.text = std::string(s_.substr(m.start, m.end - m.start));
        const int32_t count = matcher_->groupCount();
        for (int32_t g = 1; g <= count; ++g) {
            status = U_ZERO_ERROR;
            const int32_t gs = matcher_->start(g, status);
            const int32_t ge = matcher_->end(g, status);
            if (U_FAILURE(status) || gs < 0) {
                m.groups.emplace_back(std::nullopt);
                continue;
            }
            const std::size_t bs = map_.byteOffset(gs);
            const std::size_t be = map_.byteOffset(ge);
            m.groups.emplace_back(std::string(s_.substr(bs, be - bs)));
        }
        return m;
    }

  private:
    std::string_view s_;
    icu::UnicodeString text_;
    OffsetMap map_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Expands an ICU replacement template for one match: $n (as many digits as still name a group),
// ${name}, and \x for a literal x.
std::string expand(const icu::RegexPattern& pattern, std::string_view replacement, const Match& m) {
    const auto group = [&m](std::size_t n) -> std::string {
        if (n == 0) {
            return m.text;
        }
        return n <= m.groups.size() && m.groups[n - 1] ? *m.groups[n - 1] : std::string();
    };
    std::string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c == '\\' && i + 1 < replacement.size()) {
            out += replacement[++i];
        } else if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] == '{') {
            const std::size_t close = replacement.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += c;
                continue;
            }
            const std::string name(replacement.substr(i + 2, close - i - 2));
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = pattern.groupNumberFromName(
                name.c_str(), static_cast<int32_t>(name.size()), status);
            if (U_SUCCESS(status)) {
                out += group(static_cast<std::size_t>(n));
            }
            i = close;
        } else if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
                   replacement[i + 1] <= '9') {
            std::size_t n = static_cast<std::size_t>(replacement[++i] - '0');
            while (i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
                   replacement[i + 1] <= '9' &&
                   n * 10 + static_cast<std::size_t>(replacement[i + 1] - '0') <= m.groups.size()) {
                n = n * 10 + static_cast<std::size_t>(replacement[++i] - '0');
            }
            out += group(n);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) {
    uint32_t icuFlags = 0;
    if (flags & caseInsensitive) {
        icuFlags |= UREGEX_CASE_INSENSITIVE;
    }
    if (flags & multiline) {
        icuFlags |= UREGEX_MULTILINE;
    }
    if (flags & dotAll) {
        icuFlags |= UREGEX_DOTALL;
    }
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    pattern_.reset(icu::RegexPattern::compile(toUnicode(pattern), icuFlags, parseError, status));
    if (U_FAILURE(status) || !pattern_) {
        throw std::invalid_argument("invalid regular expression: " + std::string(pattern));
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::find(std::string_view s) const {
    return Search(*pattern_, s).findNext();
}

bool Regex::matches(std::string_view s) const {
    return Search(*pattern_, s).matchesWhole();
}

std::optional<Match> Regex::firstMatch(std::string_view s) const {
    Search search(*pattern_, s);
    if (!search.findNext()) {
        return std::nullopt;
    }
    return search.current();
}

std::vector<Match> Regex::findAll(std::string_view s) const {
    std::vector<Match> all;
    Search search(*pattern_, s);
    while (search.findNext()) {
        all.push_back(search.current());
    }
    return all;
}

std::string Regex::replace(std::string_view s,
                           const std::function<std::string(const Match&)>& with) const {
    std::string out;
    out.reserve(s.size());
    std::size_t copied = 0;
    Search search(*pattern_, s);
    while (search.findNext()) {
        const Match m = search.current();
        out.append(s.substr(copied, m.start - copied));
        out.append(with(m));
        copied = m.end;
    }
    out.append(s.substr(copied));
    return out;
}

std::string Regex::replace(std::string_view s, std::string_view replacement) const {
    return replace(s, [&](const Match& m) { return expand(*pattern_, replacement, m); });
}

std::string escapeRegex(std::string_view literal) {
    std::string out;
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ';
        if (!plain) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

namespace {

// ICU's default \b: the character at `pos` and the one before it (looking back through combining
// and format characters) differ in being word characters; never before a combining or format
// character.
bool isIgnoredForBoundary(char32_t cp) {
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND) ||
           u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR;
}

bool isWordCharacter(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
               cp == '_';
    }
    if (cp == 0x200C || cp == 0x200D) {
        return true;
    }
    const auto c = static_cast<UChar32>(cp);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
        return true;
    }
    switch (u_charType(c)) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

// Where ICU's default \b finds word boundaries in `cps`: between position i - 1 and i when the
// character at i and the one before it (looking back through combining and format characters)
// differ in being word characters, but never before a combining or format character.
std::vector<bool> wordBoundaries(const std::u32string& cps) {
    std::vector<bool> boundary(cps.size() + 1, false);
    bool before = false;  // the last character looked at that is not combining or format
    for (std::size_t i = 0; i <= cps.size(); ++i) {
        if (i == cps.size()) {
            boundary[i] = before;
            break;
        }
        const char32_t cp = cps[i];
        if (cp >= 0x80 && isIgnoredForBoundary(cp)) {
            continue;
        }
        const bool here = isWordCharacter(cp);
        boundary[i] = here != before;
        before = here;
    }
    return boundary;
}

}  // namespace

std::string replaceWholeWords(std::string_view s,
                              const std::vector<std::pair<std::string, std::string>>& table) {
    const std::u32string cps = decode(s);
    std::vector<std::u32string> keys;
    keys.reserve(table.size());
    // The keys by their first code point, in table order within one code point.
    std::vector<std::pair<char32_t, std::size_t>> byFirst;
    for (const auto& entry : table) {
        keys.push_back(decode(entry.first));
        if (!keys.back().empty()) {
            byFirst.emplace_back(keys.back()[0], keys.size() - 1);
        }
    }
    std::sort(byFirst.begin(), byFirst.end());
    const std::vector<bool> boundary = wordBoundaries(cps);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < cps.size()) {
        std::optional<std::size_t> hit;
        if (boundary[pos]) {
            auto candidate = std::lower_bound(byFirst.begin(), byFirst.end(),
                                              std::pair<char32_t, std::size_t>{cps[pos], 0});
            for (; candidate != byFirst.end() && candidate->first == cps[pos] && !hit;
                 ++candidate) {
                const std::u32string& key = keys[candidate->second];
                if (pos + key.size() <= cps.size() && cps.compare(pos, key.size(), key) == 0 &&
                    boundary[pos + key.size()]) {
                    hit = candidate->second;
                }
            }
        }
        if (hit) {
            out += table[*hit].second;
            pos += keys[*hit].size();
        } else {
            append(out, cps[pos]);
            ++pos;
        }
    }
    return out;
}

}  // namespace Text
