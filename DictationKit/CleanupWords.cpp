#include "DictationKit/CleanupWords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"

namespace Cleanup {

// --- Word tables ------------------------------------------------------------------------------

namespace {

Phrase phrase(std::string_view text) {
    return Text::components(text, " ");
}

std::vector<Phrase> phrases(std::initializer_list<std::string_view> texts) {
    std::vector<Phrase> all;
    for (std::string_view text : texts) {
        all.push_back(phrase(text));
    }
    return all;
}

}  // namespace

const std::vector<std::string>& metaPrefixes() {
    static const std::vector<std::string> table{
        "Cleaned text:", "Cleaned:", "Output:", "Here is the cleaned text:",
        "Here's the cleaned text:"};
    return table;
}

const std::vector<std::string>& refusalPhrases() {
    static const std::vector<std::string> table{
        "sorry, i can't",     "sorry, but",      "i'm sorry, but",  "i'm sorry, i",
        "i apologize, but",   "i can't help",    "i can't assist",  "i can't comply",
        "i can't fulfill",    "i can't provide", "i can't do that", "i'm unable to",
        "i won't be able to", "i'm not able to", "as an ai"};
    return table;
}

const WordSet& questionWords() {
    static const WordSet table{"what",   "who",   "whom", "whose", "how",  "when", "where",
                               "why",    "which", "is",   "are",   "am",   "was",  "were",
                               "can",    "could", "do",   "does",  "did",  "will", "would",
                               "should", "shall", "may",  "might", "have", "has"};
    return table;
}

const WordValues& numberWords() {
    static const WordValues table{
        {"zero", 0},         {"one", 1},        {"two", 2},       {"three", 3},
        {"four", 4},         {"five", 5},       {"six", 6},       {"seven", 7},
        {"eight", 8},        {"nine", 9},       {"ten", 10},      {"eleven", 11},
        {"twelve", 12},      {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},
        {"sixteen", 16},     {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
        {"twenty", 20},      {"thirty", 30},    {"forty", 40},    {"fifty", 50},
        {"sixty", 60},       {"seventy", 70},   {"eighty", 80},   {"ninety", 90},
        {"first", 1},        {"second", 2},     {"third", 3},     {"fourth", 4},
        {"fifth", 5},        {"sixth", 6},      {"seventh", 7},   {"eighth", 8},
        {"ninth", 9},        {"tenth", 10},     {"hundred", 100}, {"thousand", 1000},
        {"million", 1000000}};
    return table;
}

const WordValues& ordinalAdverbs() {
    static const WordValues table{
        {"firstly", 1}, {"secondly", 2}, {"thirdly", 3}, {"fourthly", 4}, {"fifthly", 5}};
    return table;
}

const WordSet& itemWords() {
    static const WordSet table{"item", "point", "step", "number"};
    return table;
}

const WordSet& negations() {
    static const WordSet table{"not",  "no",      "never", "nothing", "nobody",
                               "none", "neither", "nor",   "nowhere"};
    return table;
}

const WordSet& pronouns() {
    static const WordSet table{"it", "that", "this", "they", "he", "she", "we"};
    return table;
}

const WordSet& conjunctions() {
    static const WordSet table{"or", "and", "but", "so"};
    return table;
}

const WordSet& nonContentWords() {
    static const WordSet table{
        "like",   "you",     "know",      "so",       "okay",  "ok",     "well", "basically",
        "just",   "really",  "literally", "actually", "kind",  "sort",   "of",   "yeah",
        "oh",     "a",       "an",        "the",      "and",   "um",     "uh",   "mean",
        "dollar", "dollars", "percent",   "cents",    "bucks", "oclock", "am",   "pm",
        "point",  "gonna",   "going",     "wanna",    "want",  "do",     "does", "did",
        "is",     "are",     "was",       "were",     "be",    "been",   "has",  "have",
        "had",    "to"};
    return table;
}

const std::vector<Phrase>& correctionMarkers() {
    static const std::vector<Phrase> table = phrases(
        {"scratch that", "or rather", "actually make it", "make that", "i mean", "i meant",
         "change that to", "correction", "no wait", "wait", "actually", "sorry", "no", "oops"});
    return table;
}

const std::vector<Phrase>& strongMarkers() {
    static const std::vector<Phrase> table = [] {
        std::vector<Phrase> strong;
        for (const Phrase& marker : correctionMarkers()) {
            if (marker.size() > 1 || marker == Phrase{"correction"}) {
                strong.push_back(marker);
            }
        }
        return strong;
    }();
    return table;
}

const std::u32string& sentenceEnders() {
    static const std::u32string table = U".?!\u2026\"\u201d'\u2019)";
    return table;
}

const std::vector<Phrase>& commentaryPhrases() {
    static const std::vector<Phrase> table = phrases(
        {"self correction", "self corrected", "the transcript", "the speaker", "cleaned text",
         "cleaned version", "corrected version", "correction applied", "i need to correct"});
    return table;
}

const WordSet& articles() {
    static const WordSet table{"the", "a", "an"};
    return table;
}

const WordSet& noteWords() {
    static const WordSet table{"wait", "cleaned", "corrected", "correction", "note"};
    return table;
}

bool isFiller(std::string_view word) {
    // fillerPattern, matched by hand: one run of each letter of "um", "uh", "ah", "er", "erm",
    // "hm" or "m", in that order.
    char runs[3] = {};
    std::size_t count = 0;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (k > 0 && word[k] == word[k - 1]) {
            continue;
        }
        if (count == 3) {
            return false;
        }
        runs[count++] = word[k];
    }
    const std::string_view r(runs, count);
    return r == "um" || r == "uh" || r == "ah" || r == "er" || r == "erm" || r == "hm" || r == "m";
}

// --- Words and tokens -------------------------------------------------------------------------

std::vector<std::string> whitespaceWords(std::string_view text) {
    return Text::splitWhitespace(text);
}

namespace {

bool allNumbers(std::string_view piece) {
    const bool ascii = std::all_of(piece.begin(), piece.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        return std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    for (char32_t cp : Text::decode(piece)) {
        if (!Text::isNumber(cp)) {
            return false;
        }
    }
    return true;
}

bool notLetterOrNumber(char32_t cp) {
    return !Text::isLetterOrNumber(cp);
}

const Text::Regex& tagPattern() {
    static const Text::Regex pattern(transcriptTag, Text::Regex::caseInsensitive);
    return pattern;
}

// The literal contraction replacements, in order.
const std::vector<std::pair<std::string, std::string>>& literalContractions() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"won't", "will not"}, {"can't", "can not"}, {"cannot", "can not"}, {"shan't", "shall not"},
        {"ain't", "is not"},   {"n't", " not"},      {"'ll", " will"},      {"'re", " are"},
        {"'ve", " have"},      {"'m", " am"},        {"'d", " would"},      {"let's", "let us"}};
    return table;
}

// The whole-word contraction replacements, in order (each word w as "\\b" + w + "\\b").
const std::vector<std::pair<std::string, std::string>>& wordContractions() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"dont", "do not"},       {"doesnt", "does not"},     {"didnt", "did not"},
        {"isnt", "is not"},       {"arent", "are not"},       {"wasnt", "was not"},
        {"werent", "were not"},   {"cant", "can not"},        {"wont", "will not"},
        {"wouldnt", "would not"}, {"shouldnt", "should not"}, {"couldnt", "could not"},
        {"havent", "have not"},   {"hasnt", "has not"},       {"hadnt", "had not"},
        {"im", "i am"},           {"ive", "i have"},          {"youre", "you are"},
        {"theyre", "they are"},   {"youll", "you will"},      {"theyll", "they will"},
        {"thats", "that is"},     {"whats", "what is"},       {"heres", "here is"},
        {"theres", "there is"},   {"lets", "let us"},         {"its", "it is"}};
    return table;
}

// "\\b(it|that|what|there|here|he|she|who|where|how|when|why)'s\\b" replaced by "$1 is".
const std::vector<std::pair<std::string, std::string>>& isContractions() {
    static const std::vector<std::pair<std::string, std::string>> table = [] {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const char* word : {"it", "that", "what", "there", "here", "he", "she", "who", "where",
                                 "how", "when", "why"}) {
            entries.emplace_back(std::string(word) + "'s", std::string(word) + " is");
        }
        return entries;
    }();
    return table;
}

// Reads a run of ASCII digits with at most one decimal point; nothing for anything else.
std::optional<double> decimal(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    bool point = false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (c == '.' && !point && k > 0 && k + 1 < s.size()) {
            point = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return std::strtod(std::string(s).c_str(), nullptr);
}

const Text::Regex& numeralPattern() {
    static const Text::Regex pattern("\\d+(?:[.,]\\d+)*");
    return pattern;
}

const Text::Regex& numberedLinePattern() {
    static const Text::Regex pattern("^\\s*(\\d+)[.)]\\s", Text::Regex::multiline);
    return pattern;
}

const Text::Regex& ordinalSuffixPattern() {
    static const Text::Regex pattern("^(\\d+)(st|nd|rd|th)?$");
    return pattern;
}

// A whole number of ASCII digits that fits in 64 bits.
std::optional<std::int64_t> integer(std::string_view s) {
    if (s.empty() || s.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isItemWord(const std::vector<Token>& tokens, std::size_t i) {
    return i < tokens.size() && itemWords().count(tokens[i].word) > 0;
}

bool nextToItemWord(const std::vector<Token>& tokens, std::size_t i) {
    return (i > 0 && isItemWord(tokens, i - 1)) || isItemWord(tokens, i + 1);
}

}  // namespace

std::vector<std::string> wordList(std::string_view text) {
    std::string lowered = Text::lower(text);
    lowered = Text::replaceAll(lowered, "'", "");
    lowered = Text::replaceAll(lowered, "\u2019", "");
    std::vector<std::string> words;
    for (std::string& piece : Text::split(lowered, notLetterOrNumber)) {
        if (!allNumbers(piece)) {
            words.push_back(std::move(piece));
        }
    }
    return words;
}

std::vector<Token> tokens(std::string_view text) {
    // One space before and after, so every word has a boundary on both sides.
    std::string s(1, ' ');
    s += Text::replaceAll(Text::lower(tagPattern().replace(text, "")), "\u2019", "'");
    s += ' ';
    for (const auto& [from, to] : literalContractions()) {
        s = Text::replaceAll(s, from, to);
    }
    s = Text::replaceWholeWords(s, isContractions());
    s = Text::replaceAll(s, "'s", "");
    s = Text::replaceAll(s, "'", "");
    // No whole-word replacement produces a word of the table, so one pass over all of them
    // gives what applying them one after the other gives.
    s = Text::replaceWholeWords(s, wordContractions());

    std::vector<Token> result;
    bool clauseStart = true;
    std::u32string current;
    for (char32_t cp : Text::decode(s)) {
        if (Text::isLetterOrNumber(cp)) {
            current += cp;
            continue;
        }
        if (!current.empty()) {
            result.push_back({Text::encode(current), clauseStart});
            current.clear();
            clauseStart = false;
        }
        if (cp == '.' || cp == '?' || cp == '!') {
            clauseStart = true;
        }
    }
    // The text ends with the space put after it, so no token is left open here.
    return result;
}

namespace {

// The numbers of `text` without the values of its number words (`found`), and those values.
struct NumberReading {
    std::set<double> found;
    std::set<double> wordValues;
};

NumberReading readNumbers(std::string_view text) {
    NumberReading reading;
    std::set<double>& found = reading.found;
    for (const Text::Match& m : numeralPattern().findAll(text)) {
        std::optional<double> value = decimal(Text::replaceAll(m.text, ",", ""));
        if (!value) {
            value = decimal(Text::replaceAll(m.text, ",", "."));
        }
        if (value) {
            found.insert(*value);
        }
    }

    double group = 0;
    double total = 0;
    bool inNumber = false;
    bool unitsOpen = false;
    const auto close = [&] {
        if (inNumber) {
            found.insert(group + total);
        }
    };
    for (const std::string& piece :
         Text::split(Text::lower(text), [](char32_t cp) { return !Text::isLetter(cp); })) {
        const auto it = numberWords().find(piece);
        if (it == numberWords().end()) {
            close();
            inNumber = false;
            unitsOpen = false;
            group = 0;
            total = 0;
            continue;
        }
        const auto m = static_cast<double>(it->second);
        reading.wordValues.insert(m);
        if (it->second == 100) {
            group = group <= 1 ? 100 : group * 100;
            unitsOpen = false;
        } else if (it->second == 1000 || it->second == 1000000) {
            total += m * (group > 1 ? group : 1);
            group = 0;
            unitsOpen = false;
        } else {
            if ((m >= 10 && std::fmod(group, 100) != 0) || (m < 10 && unitsOpen)) {
                close();
                group = m;
                total = 0;
            } else {
                group += m;
            }
            unitsOpen = it->second >= 20 ? (it->second % 10 != 0) : true;
        }
        inNumber = true;
    }
    close();
    return reading;
}

}  // namespace

std::set<double> numbers(std::string_view text, bool includeWordValues) {
    NumberReading reading = readNumbers(text);
    if (includeWordValues) {
        reading.found.merge(reading.wordValues);
    }
    return std::move(reading.found);
}

NumberSets numberSets(std::string_view text) {
    NumberReading reading = readNumbers(text);
    NumberSets sets{reading.found, std::move(reading.found)};
    sets.withWordValues.merge(reading.wordValues);
    return sets;
}

bool isNumberWord(std::string_view word) {
    return numberWords().count(std::string(word)) > 0 || (!word.empty() && allNumbers(word));
}

bool isContentWord(std::string_view word) {
    return !isFiller(word) && nonContentWords().count(std::string(word)) == 0 &&
           !isNumberWord(word);
}

std::string numberedLinesAsItems(std::string_view text) {
    return numberedLinePattern().replace(text, "item $1 ");
}

std::vector<std::int64_t> listMarkers(std::string_view text) {
    return listMarkers(tokens(numberedLinesAsItems(text)));
}

std::vector<std::int64_t> listMarkers(const std::vector<Token>& toks) {
    std::vector<std::int64_t> markers;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const std::string& word = toks[i].word;
        if (const auto adverb = ordinalAdverbs().find(word); adverb != ordinalAdverbs().end()) {
            markers.push_back(adverb->second);
            continue;
        }
        if (!nextToItemWord(toks, i)) {
            continue;
        }
        if (const auto number = numberWords().find(word); number != numberWords().end()) {
            markers.push_back(number->second);
        } else if (const auto value = integer(ordinalSuffixPattern().replace(word, "$1"))) {
            markers.push_back(*value);
        }
    }
    return markers;
}

// --- Self-corrections -------------------------------------------------------------------------

std::optional<std::size_t> markerAt(const std::vector<Token>& tokens, std::size_t i) {
    const std::vector<Phrase>& markers = correctionMarkers();
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const Phrase& marker = markers[k];
        // Most words differ from a marker in their first letter.
        if (i + marker.size() > tokens.size() || tokens[i].word[0] != marker[0][0]) {
            continue;
        }
        bool equal = true;
        for (std::size_t w = 0; w < marker.size() && equal; ++w) {
            equal = tokens[i + w].word == marker[w];
        }
        if (equal) {
            return k;
        }
    }
    return std::nullopt;
}

namespace {

// The words the reply is known to hold: those of its tokens and of its word list.
WordSet replyWords(const std::string& reply) {
    WordSet words;
    for (const Token& token : tokens(reply)) {
        words.insert(token.word);
    }
    for (std::string& word : wordList(reply)) {
        words.insert(std::move(word));
    }
    return words;
}

// What corrections() knows of the reply: its words and its numbers.
struct ReplyView {
    const WordSet& words;
    const std::set<double>& numbers;

    bool holdsWord(const std::string& word) const { return words.count(word) > 0; }

    bool holdsAnyNumber(const std::set<double>& wanted) const {
        for (double value : wanted) {
            if (numbers.count(value) > 0) {
                return true;
            }
        }
        return false;
    }
};

// Whether the correction whose replaced words are `replaced` and whose replacement is
// `replacement` shows in the reply.
bool correctionApplies(const std::vector<Token>& toks, const std::vector<std::size_t>& replaced,
                       const std::vector<std::size_t>& replacement, bool pronoun,
                       const ReplyView& reply) {
    std::unordered_set<std::string> replacedWords;
    for (std::size_t k : replaced) {
        replacedWords.insert(toks[k].word);
    }
    for (std::size_t r = pronoun ? 1 : 0; r < replacement.size(); ++r) {
        const std::string& word = toks[replacement[r]].word;
        if (isNumberWord(word)) {
            std::vector<std::string> newWords;
            newWords.reserve(replacement.size());
            for (std::size_t k : replacement) {
                newWords.push_back(toks[k].word);
            }
            std::vector<std::string> oldWords;
            for (std::size_t k : replaced) {
                const std::string& w = toks[k].word;
                if (std::find(oldWords.begin(), oldWords.end(), w) == oldWords.end()) {
                    oldWords.push_back(w);
                }
            }
            std::set<double> wanted = numbers(Text::join(newWords, " "), true);
            for (double old : numbers(Text::join(oldWords, " "), true)) {
                wanted.erase(old);
            }
            return reply.holdsAnyNumber(wanted);
        }
        if (isFiller(word) || nonContentWords().count(word) > 0 || replacedWords.count(word) > 0) {
            continue;
        }
        return reply.holdsWord(word);
    }
    return true;
}

// The corrections of corrections(), judged against the reply when there is one.
Corrections findCorrections(const std::vector<Token>& toks, const ReplyView* reply) {
    Corrections result;
    const std::size_t count = toks.size();
    std::size_t i = 0;
    while (i < count) {
        const std::optional<std::size_t> marker = markerAt(toks, i);
        if (toks[i].clauseStart || !marker) {
            ++i;
            continue;
        }
        // Markers chain, as in "no wait i mean".
        std::size_t e = i + correctionMarkers()[*marker].size();
        while (e < count && !toks[e].clauseStart) {
            const std::optional<std::size_t> chained = markerAt(toks, e);
            if (!chained) {
                break;
            }
            e += correctionMarkers()[*chained].size();
        }

        // The replaced candidates: up to three words back, not past a clause start.
        std::vector<std::size_t> replaced;
        for (std::size_t j = i; j-- > 0;) {
            if (!isFiller(toks[j].word)) {
                replaced.push_back(j);
            }
            if (replaced.size() == 3 || toks[j].clauseStart) {
                break;
            }
        }
        const bool allConjunctions =
            std::all_of(replaced.begin(), replaced.end(),
                        [&](std::size_t k) { return conjunctions().count(toks[k].word) > 0; });
        if (replaced.empty() || allConjunctions) {
            i = e;
            continue;
        }

        // The replacement: up to four words, not past a clause start.
        std::vector<std::size_t> replacement;
        for (std::size_t k = e; k < count && replacement.size() < 4 && !toks[k].clauseStart; ++k) {
            replacement.push_back(k);
        }
        const bool pronoun =
            !replacement.empty() && pronouns().count(toks[replacement.front()].word) > 0;

        if (!reply || correctionApplies(toks, replaced, replacement, pronoun, *reply)) {
            for (std::size_t k = i; k < e; ++k) {
                result.dropped.insert(k);
                result.markers.insert(k);
            }
            result.dropped.insert(replaced.begin(), replaced.end());
            if (pronoun) {
                result.dropped.insert(e);
            }
        }
        i = e;
    }
    return result;
}

}  // namespace

Corrections corrections(const std::vector<Token>& toks, const std::optional<std::string>& reply) {
    if (!reply) {
        return findCorrections(toks, nullptr);
    }
    const WordSet words = replyWords(*reply);
    const std::set<double> replyNumbers = numbers(*reply, false);
    const ReplyView view{words, replyNumbers};
    return findCorrections(toks, &view);
}

Corrections corrections(const std::vector<Token>& toks, const WordSet& replyWords,
                        const std::set<double>& replyNumbers) {
    const ReplyView view{replyWords, replyNumbers};
    return findCorrections(toks, &view);
}

}  // namespace Cleanup
