#pragma once

// The word-level reading of transcripts and replies that the cleanup guards rest on: the word
// tables, tokens, word lists, spoken numbers, list markers and spoken self-corrections. The
// tables are built once, on first use, and then only read.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Cleanup {

// --- Word tables ------------------------------------------------------------------------------

using WordSet = std::unordered_set<std::string>;
using WordValues = std::unordered_map<std::string, std::int64_t>;
// A marker or phrase as a sequence of words.
using Phrase = std::vector<std::string>;

inline constexpr std::string_view fillerPattern = "^(u+m+|u+h+|a+h+|e+r+m*|h+m+|m+)$";

const std::vector<std::string>& metaPrefixes();
const std::vector<std::string>& refusalPhrases();
const WordSet& questionWords();
const WordValues& numberWords();
const WordValues& ordinalAdverbs();
const WordSet& itemWords();
const WordSet& negations();
const WordSet& pronouns();
const WordSet& conjunctions();
const WordSet& nonContentWords();
const std::vector<Phrase>& correctionMarkers();
const std::vector<Phrase>& strongMarkers();
const std::u32string& sentenceEnders();
const std::vector<Phrase>& commentaryPhrases();
const WordSet& articles();
const WordSet& noteWords();

// Whether one lower-case word matches fillerPattern ("umm", "uh", "ahh", "erm", "hmm", "mm").
bool isFiller(std::string_view word);

// --- Words and tokens -------------------------------------------------------------------------

struct Token {
    std::string word;          // lower case, letters and numbers only
    bool clauseStart = false;  // the token begins a sentence
    friend bool operator==(const Token&, const Token&) = default;
};

// The text split at white space, empty pieces dropped.
std::vector<std::string> whitespaceWords(std::string_view text);
// Lower-cased words of letters and numbers, apostrophes deleted, pieces of only number
// characters dropped.
std::vector<std::string> wordList(std::string_view text);
// The text read as tokens: transcript tags removed, contractions spelled out, clause starts
// marked after ".", "?" and "!".
std::vector<Token> tokens(std::string_view text);

// The numbers written in digits and spoken in words; with `includeWordValues` every number
// word's own value is included beside the combined values.
std::set<double> numbers(std::string_view text, bool includeWordValues);
// numbers(text, false) and numbers(text, true), from one reading of the text.
struct NumberSets {
    std::set<double> numbers;
    std::set<double> withWordValues;
};
NumberSets numberSets(std::string_view text);
// Whether the word is a number word or made only of number characters.
bool isNumberWord(std::string_view word);
// Whether a token word counts as content: not filler, not a non-content word, not a number.
bool isContentWord(std::string_view word);
// The numbers of a spoken or written numbered list, in order ("first …", "step 2", "1. …").
std::vector<std::int64_t> listMarkers(std::string_view text);
// The text as listMarkers() reads it: the number of each numbered line ("2. ", "3) ") spelled
// as "item 2 ".
std::string numberedLinesAsItems(std::string_view text);
// The list markers of the tokens of numberedLinesAsItems(text).
std::vector<std::int64_t> listMarkers(const std::vector<Token>& tokens);

// --- Self-corrections -------------------------------------------------------------------------

// The index into correctionMarkers() of the first marker whose words start at token `i`.
std::optional<std::size_t> markerAt(const std::vector<Token>& tokens, std::size_t i);

struct Corrections {
    std::set<std::size_t> dropped;  // words the speaker took back, with the markers
    std::set<std::size_t> markers;  // the marker words alone
};

// The spoken self-corrections of `tokens`. With a reply, a correction counts only when the
// reply shows that the speaker's replacement was taken.
Corrections corrections(const std::vector<Token>& tokens, const std::optional<std::string>& reply);
// The same with what the reply holds read beforehand: the words of its tokens and of its word
// list, and numbers(reply, false).
Corrections corrections(const std::vector<Token>& tokens, const WordSet& replyWords,
                        const std::set<double>& replyNumbers);

}  // namespace Cleanup
