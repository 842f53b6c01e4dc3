#pragma once

// Unicode text primitives shared by the cleanup, Write, paste, preview and report logic, on ICU.
//
// Text is UTF-8 in std::string. Every function reads an invalid byte sequence as U+FFFD and
// never fails. Functions that cut the input (trim, split, characters, matches) hand back
// byte-exact pieces of it, and a replacement keeps the bytes outside its matches; only lower()
// rebuilds the whole text (as valid UTF-8).
//
// Character classes are by Unicode property of one code point:
//   white space  the White_Space property (spaces, tabs, line feeds, CR, U+0085, U+2028, U+2029 …)
//   letter       general categories L* and M* (so combining marks stay inside their word)
//   number       general categories N* (Nd, Nl, No)
//   digit        general category Nd
//   punctuation  general categories P*
// A "character" (length, characters) is a user-perceived character: an extended grapheme
// cluster.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace Text {

// --- Code points ---------------------------------------------------------------------------

// The code points of `s` (invalid sequences as U+FFFD).
std::u32string decode(std::string_view s);
// UTF-8 of `cps` (a surrogate or out-of-range value is written as U+FFFD).
std::string encode(std::u32string_view cps);
std::string encode(char32_t cp);

bool isWhitespace(char32_t cp);
bool isLetter(char32_t cp);
bool isNumber(char32_t cp);
bool isDigit(char32_t cp);
bool isPunctuation(char32_t cp);
inline bool isLetterOrNumber(char32_t cp) {
    return isLetter(cp) || isNumber(cp);
}

// `s` with every invalid byte sequence replaced by U+FFFD (valid text is returned unchanged).
std::string valid(std::string_view s);

// --- Characters (grapheme clusters) --------------------------------------------------------

// The number of user-perceived characters of `s`.
std::size_t length(std::string_view s);
// The user-perceived characters of `s`, in order; their concatenation is `s`.
std::vector<std::string> characters(std::string_view s);
// The first and the last user-perceived character of `s` (empty for an empty `s`).
std::string firstCharacter(std::string_view s);
std::string lastCharacter(std::string_view s);
// `s` without its first `n` user-perceived characters.
std::string dropFirst(std::string_view s, std::size_t n);

// --- Trimming and case ---------------------------------------------------------------------

// `s` without white space and line breaks at both ends.
std::string trim(std::string_view s);
// `s` without code points for which `strip` holds at both ends.
std::string trim(std::string_view s, const std::function<bool(char32_t)>& strip);
// `s` without spaces (U+0020) and tabs at both ends.
std::string trimSpacesAndTabs(std::string_view s);
// Unicode lower-casing (full case mapping, root locale).
std::string lower(std::string_view s);

// --- Searching, replacing, splitting (literal) ----------------------------------------------

bool contains(std::string_view s, std::string_view part);
// Every occurrence of `from` (not empty) replaced by `to`, left to right, without overlap.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// `s` cut at every code point for which `isSeparator` holds; empty pieces dropped.
std::vector<std::string> split(std::string_view s,
                               const std::function<bool(char32_t)>& isSeparator);
// `s` cut at white space (line breaks included); empty pieces dropped.
std::vector<std::string> splitWhitespace(std::string_view s);
// `s` cut at every occurrence of `separator` (not empty), empty pieces kept: "a\n\nb" gives
// "a", "", "b"; an empty `s` gives one empty piece.
std::vector<std::string> components(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

// --- Regular expressions (ICU syntax and semantics) -----------------------------------------

// One match: the whole match and each capture group (nothing for a group that did not take
// part), with byte offsets into the searched text.
struct Match {
    std::string text;
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::optional<std::string>> groups;  // groups[0] is group 1
};

// An ICU regular expression compiled once; it may be shared by any number of threads (every
// call uses its own matcher). Meant for fixed patterns: a pattern that does not compile throws
// std::invalid_argument from the constructor. Matching is bounded in work, so a pathological
// text can never hang a caller: a search that runs out of its budget counts as no match, and a
// replacement stops replacing at that point.
class Regex {
  public:
    enum Flags : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        multiline = 1u << 1,  // ^ and $ at line boundaries
        dotAll = 1u << 2,     // . also matches line breaks
    };

    explicit Regex(std::string_view pattern, unsigned flags = none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Whether some part of `s` matches.
    bool find(std::string_view s) const;
    // Whether the whole of `s` matches.
    bool matches(std::string_view s) const;
    // The first match, if any.
    std::optional<Match> firstMatch(std::string_view s) const;
    // Every non-overlapping match, left to right.
    std::vector<Match> findAll(std::string_view s) const;
    // Every match replaced by `replacement`, an ICU template: $1 … $9 and ${name} insert groups,
    // \$ and \\ are literal.
    std::string replace(std::string_view s, std::string_view replacement) const;
    // Every match replaced by what `with` returns for it.
    std::string replace(std::string_view s,
                        const std::function<std::string(const Match&)>& with) const;

  private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// A literal text as a pattern that matches exactly it (for building patterns around words).
std::string escapeRegex(std::string_view literal);

// What the expression "\\b(k1|k2|…)\\b" does with the keys of `table`, replacing each match by
// its value, without running a regular-expression engine: at every ICU word boundary, left to
// right, the first key in table order that starts there and ends at a word boundary is replaced,
// and the search goes on after it. Word boundaries follow ICU's default \\b exactly (word
// characters are Alphabetic, marks, decimal digits, connector punctuation, ZWNJ and ZWJ;
// combining and format characters are looked through). The result is valid UTF-8.
std::string replaceWholeWords(std::string_view s,
                              const std::vector<std::pair<std::string, std::string>>& table);

}  // namespace Text
