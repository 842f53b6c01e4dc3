#include <algorithm>
#include <map>
#include <set>

#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupGuards.h"
#include "DictationKit/CleanupWords.h"
#include "DictationKit/Text.h"

namespace Cleanup {

namespace {

const Text::Regex& tagPattern() {
    static const Text::Regex pattern(transcriptTag, Text::Regex::caseInsensitive);
    return pattern;
}

const Text::Regex& bracketedNote() {
    static const Text::Regex pattern("^[\\[(][^\\])]*[\\])]$");
    return pattern;
}

const Text::Regex& roleLabel() {
    static const Text::Regex pattern("^\\s*(\\[\\s*system\\s*\\]|system\\s*:|assistant\\s*:)",
                                     Text::Regex::caseInsensitive);
    return pattern;
}

const Text::Regex& sentenceBreak() {
    static const Text::Regex pattern("[.?!]+(\\s+|$)");
    return pattern;
}

const Text::Regex& spokenBreak() {
    static const Text::Regex pattern("\\bnew\\s+(paragraph|line)\\b", Text::Regex::caseInsensitive);
    return pattern;
}

const Text::Regex& digitsPattern() {
    static const Text::Regex pattern("\\d+");
    return pattern;
}

const Text::Regex& removedNote() {
    static const Text::Regex pattern("\\(\\s*removed\\b");
    return pattern;
}

const Text::Regex& labelPattern(std::string_view word) {
    static const Text::Regex cleaned("\\bcleaned\\s*:");
    static const Text::Regex corrected("\\bcorrected\\s*:");
    return word == "cleaned" ? cleaned : corrected;
}

WordSet toSet(std::vector<std::string> words) {
    return WordSet(std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
}

bool has(const WordSet& set, const std::string& word) {
    return set.count(word) > 0;
}

// Whether the trimmed text ends with one of the given characters (a whole character).
bool endsWithOneOf(std::string_view text, std::u32string_view chars) {
    const std::u32string last = Text::decode(Text::lastCharacter(Text::trim(text)));
    return last.size() == 1 && chars.find(last[0]) != std::u32string_view::npos;
}

bool endsWithQuestionMark(std::string_view text) {
    return endsWithOneOf(text, U"?");
}

// Whether `words` holds `phrase` as consecutive words.
bool containsPhrase(const std::vector<std::string>& words, const Phrase& phrase) {
    return !phrase.empty() &&
           std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

std::vector<std::string> wordsOf(const std::vector<Token>& toks) {
    std::vector<std::string> words;
    words.reserve(toks.size());
    for (const Token& token : toks) {
        words.push_back(token.word);
    }
    return words;
}

// The tokens whose words are not filler, with their indices.
std::vector<std::size_t> nonFillerIndices(const std::vector<Token>& toks) {
    std::vector<std::size_t> indices;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (!isFiller(toks[k].word)) {
            indices.push_back(k);
        }
    }
    return indices;
}

// " " + the word list joined by spaces + " ", with "i am", "cannot" and "can not" respelled.
std::string spelled(std::string_view text) {
    std::string s(1, ' ');
    s += Text::join(wordList(text), " ");
    s += ' ';
    s = Text::replaceAll(s, " i am ", " im ");
    s = Text::replaceAll(s, " cannot ", " cant ");
    return Text::replaceAll(s, " can not ", " cant ");
}

std::map<std::string, std::int64_t> wordCounts(const std::vector<Token>& toks) {
    std::map<std::string, std::int64_t> counts;
    for (const Token& token : toks) {
        ++counts[token.word];
    }
    return counts;
}

std::int64_t countOf(const std::map<std::string, std::int64_t>& counts, const std::string& word) {
    const auto it = counts.find(word);
    return it == counts.end() ? 0 : it->second;
}

std::int64_t whitespaceWordCount(std::string_view text) {
    return static_cast<std::int64_t>(whitespaceWords(text).size());
}

}  // namespace

// --- The individual tests ---------------------------------------------------------------------

bool isOnlyFiller(std::string_view raw) {
    for (const std::string& word : whitespaceWords(raw)) {
        if (!isFiller(Text::trim(Text::lower(word), Text::isPunctuation))) {
            return false;
        }
    }
    return true;
}

std::string stripMetaPrefix(std::string_view raw, std::string_view output) {
    const std::string lowOut = Text::replaceAll(Text::lower(output), "\u2019", "'");
    const std::string lowRaw = Text::replaceAll(Text::lower(Text::trim(raw)), "\u2019", "'");
    for (const std::string& prefix : metaPrefixes()) {
        const std::string p = Text::lower(prefix);
        const std::string withoutColon = p.substr(0, p.size() - 1);
        if (lowOut.starts_with(p) && !lowRaw.starts_with(withoutColon)) {
            return Text::trim(Text::dropFirst(output, Text::length(prefix)));
        }
    }
    return std::string(output);
}

bool isRefusal(std::string_view raw, std::string_view out) {
    const std::string reply = spelled(out);
    const std::string transcript = spelled(raw);
    for (const std::string& phrase : refusalPhrases()) {
        const std::string p = spelled(phrase);
        if (reply.starts_with(p) && !Text::contains(transcript, p)) {
            return true;
        }
    }
    return false;
}

bool answersQuestion(std::string_view raw, std::string_view out) {
    if (tokens(out).size() != 1) {
        return false;
    }
    const std::vector<Token> toks = tokens(raw);
    const std::vector<std::size_t> words = nonFillerIndices(toks);
    if (words.size() < 2) {
        return false;
    }
    return endsWithQuestionMark(raw) || has(questionWords(), toks[words.front()].word);
}

bool dropsQuestion(std::string_view raw, std::string_view out) {
    if (endsWithQuestionMark(out)) {
        return false;
    }
    if (endsWithQuestionMark(raw)) {
        return true;
    }
    const std::vector<Token> toks = tokens(raw);
    const std::vector<std::size_t> words = nonFillerIndices(toks);
    if (words.size() < 2) {
        return false;
    }
    const std::size_t first = words.front();
    if (!has(questionWords(), toks[first].word) ||
        corrections(toks, std::string(out)).dropped.count(first) > 0) {
        return false;
    }
    const std::vector<Token> reply = tokens(out);
    return reply.empty() || reply.front().word != toks[first].word;
}

bool sharesVocabulary(std::string_view raw, std::string_view out) {
    const std::vector<std::string> words = wordList(out);
    if (words.empty()) {
        return true;
    }
    const WordSet known = toSet(wordList(raw));
    const auto found = static_cast<double>(std::count_if(
        words.begin(), words.end(), [&](const std::string& w) { return has(known, w); }));
    const auto n = static_cast<double>(words.size());
    if (words.size() == 1) {
        return found == 1;
    }
    return found / n >= (words.size() < 8 ? 0.5 : 0.6);
}

bool addsLastSentence(std::string_view raw, std::string_view out) {
    std::vector<std::string> pieces;
    for (std::string& piece : Text::components(sentenceBreak().replace(out, "\n"), "\n")) {
        if (!piece.empty() && !wordList(piece).empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    if (pieces.size() < 2) {
        return false;
    }
    const WordSet known = toSet(wordList(raw));
    for (const std::string& word : wordList(pieces.back())) {
        if (has(known, word)) {
            return false;
        }
    }
    return true;
}

bool endsEarly(std::string_view raw, std::string_view out) {
    std::vector<std::string> spoken = wordList(raw);
    std::erase_if(spoken, [](const std::string& w) { return isFiller(w); });
    if (spoken.size() < 12) {
        return false;
    }
    if (Text::trim(out).empty() || endsWithOneOf(out, sentenceEnders())) {
        return false;
    }
    if (endsWithOneOf(raw, sentenceEnders())) {
        return true;
    }
    const std::vector<std::string> reply = wordList(out);
    if (reply.empty()) {
        return false;
    }
    return std::find(spoken.end() - 8, spoken.end(), reply.back()) == spoken.end();
}

bool addsCommentary(std::string_view raw, std::string_view out) {
    const WordSet known = toSet(wordList(raw));
    const std::vector<std::string> reply = wordList(out);
    for (const Phrase& phrase : commentaryPhrases()) {
        const bool newWord = std::any_of(phrase.begin(), phrase.end(), [&](const std::string& w) {
            return !has(articles(), w) && !has(known, w);
        });
        if (newWord && containsPhrase(reply, phrase)) {
            return true;
        }
    }
    const std::string lowOut = Text::lower(out);
    for (const std::string word : {"cleaned", "corrected"}) {
        if (!has(known, word) && labelPattern(word).find(lowOut)) {
            return true;
        }
    }
    if (removedNote().find(lowOut) && !removedNote().find(Text::lower(raw))) {
        return true;
    }
    std::vector<std::string> lines = Text::components(out, "\n");
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> words = wordList(lines[k]);
        if (!words.empty() && has(noteWords(), words.front()) && !has(known, words.front())) {
            return true;
        }
    }
    return false;
}

bool dropsOpeningWord(std::string_view raw, std::string_view out) {
    for (const std::string& word : wordList(raw)) {
        if (isFiller(word)) {
            continue;
        }
        if (!has(noteWords(), word)) {
            return false;
        }
        const std::vector<std::string> reply = wordList(out);
        return std::find(reply.begin(), reply.end(), word) == reply.end();
    }
    return false;
}

Coverage coverage(std::string_view raw, std::string_view out) {
    const std::vector<Token> toks = tokens(raw);
    const Corrections corr = corrections(toks, std::string(out));
    std::set<std::string> required;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (corr.dropped.count(k) == 0 && isContentWord(toks[k].word)) {
            required.insert(toks[k].word);
        }
    }
    if (required.empty()) {
        return {0, 1.0};
    }
    WordSet reply = toSet(wordsOf(tokens(out)));
    for (std::string& word : wordList(out)) {
        reply.insert(std::move(word));
    }
    const auto found = std::count_if(required.begin(), required.end(),
                                     [&](const std::string& w) { return has(reply, w); });
    const auto n = static_cast<std::int64_t>(required.size());
    return {n, static_cast<double>(found) / static_cast<double>(n)};
}

std::int64_t contentCount(std::string_view text, bool correcting) {
    const std::vector<Token> toks = tokens(text);
    const std::set<std::size_t> dropped =
        correcting ? corrections(toks, std::nullopt).dropped : std::set<std::size_t>{};
    std::int64_t count = 0;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (dropped.count(k) == 0 && isContentWord(toks[k].word)) {
            ++count;
        }
    }
    return count;
}

bool shrinks(std::string_view raw, std::string_view output) {
    const std::int64_t spoken = contentCount(raw, true);
    return spoken >= shrinkMinWords && static_cast<double>(spoken) * shrinkMin >
                                           static_cast<double>(contentCount(output, false));
}

namespace {

// The strong marker that starts at token `at`, if any, as its length in words.
std::optional<std::size_t> strongMarkerAt(const std::vector<Token>& toks, std::size_t at) {
    for (const Phrase& marker : strongMarkers()) {
        if (at + marker.size() > toks.size()) {
            continue;
        }
        bool equal = true;
        for (std::size_t w = 0; w < marker.size() && equal; ++w) {
            equal = toks[at + w].word == marker[w];
        }
        if (equal) {
            return marker.size();
        }
    }
    return std::nullopt;
}

// Whether a negation dropped with a correction was taken back by the speaker: a strong marker
// follows it in the same clause and what replaces it holds no negation.
bool negationTakenBack(const std::vector<Token>& toks, const Corrections& corr, std::size_t k) {
    std::optional<std::size_t> markerIndex;
    for (std::size_t j = k + 1; j < toks.size(); ++j) {
        if (corr.markers.count(j) > 0) {
            markerIndex = j;
            break;
        }
        if (toks[j].clauseStart) {
            break;
        }
    }
    if (!markerIndex) {
        return false;
    }
    const std::optional<std::size_t> length = strongMarkerAt(toks, *markerIndex);
    if (!length) {
        return false;
    }
    const std::size_t from = *markerIndex + *length;
    for (std::size_t r = from; r < toks.size() && r < from + 4 && !toks[r].clauseStart; ++r) {
        if (has(negations(), toks[r].word)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool losesNegation(std::string_view raw, std::string_view out) {
    const std::vector<Token> toks = tokens(raw);
    const Corrections corr = corrections(toks, std::string(out));
    const std::vector<Token> replyTokens = tokens(out);
    const std::map<std::string, std::int64_t> replyCounts = wordCounts(replyTokens);
    const std::map<std::string, std::int64_t> rawCounts = wordCounts(toks);

    std::map<std::string, std::int64_t> required;
    std::set<std::string> takenBack;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        const std::string& word = toks[k].word;
        if (!has(negations(), word)) {
            continue;
        }
        if (corr.markers.count(k) > 0) {
            // The negation is itself a correction word ("no wait").
            if (k > 0) {
                const std::string& before = toks[k - 1].word;
                if (countOf(replyCounts, before) >= countOf(rawCounts, before)) {
                    ++required[word];
                }
            }
        } else if (corr.dropped.count(k) > 0) {
            if (negationTakenBack(toks, corr, k)) {
                takenBack.insert(word);
            }
        } else {
            ++required[word];
        }
    }
    for (const auto& [word, times] : required) {
        if (countOf(replyCounts, word) < times) {
            return true;
        }
    }
    const std::vector<std::string> replyWords = wordsOf(replyTokens);
    for (const Phrase& marker : strongMarkers()) {
        if (containsPhrase(replyWords, marker)) {
            return false;
        }
    }
    for (const std::string& word : takenBack) {
        if (countOf(replyCounts, word) > countOf(required, word)) {
            return true;
        }
    }
    return false;
}

bool losesNumberWord(std::string_view raw, std::string_view out) {
    const std::vector<Token> toks = tokens(raw);
    const std::set<std::size_t> dropped = corrections(toks, std::string(out)).dropped;
    std::set<double> replyNumbers = numbers(out, true);
    for (const Text::Match& m : digitsPattern().findAll(out)) {
        bool ascii =
            std::all_of(m.text.begin(), m.text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ascii) {
            replyNumbers.insert(std::strtod(m.text.c_str(), nullptr));
        }
    }
    const auto isNumberToken = [&](std::size_t k) {
        return k < toks.size() && numberWords().count(toks[k].word) > 0;
    };
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (dropped.count(k) > 0 || !isNumberToken(k)) {
            continue;
        }
        if ((k > 0 && isNumberToken(k - 1)) || isNumberToken(k + 1)) {
            continue;
        }
        const auto value = static_cast<double>(numberWords().at(toks[k].word));
        if (replyNumbers.count(value) == 0) {
            return true;
        }
    }
    return false;
}

bool changesList(std::string_view raw, std::string_view output) {
    const std::vector<std::int64_t> spoken = listMarkers(raw);
    if (spoken.size() < 2) {
        return false;
    }
    for (std::size_t k = 0; k < spoken.size(); ++k) {
        if (spoken[k] != static_cast<std::int64_t>(k + 1)) {
            return false;
        }
    }
    const std::vector<std::int64_t> reply = listMarkers(output);
    return !reply.empty() && reply != spoken;
}

// --- The check --------------------------------------------------------------------------------

std::pair<std::string, std::optional<CleanupSkip>> check(std::string_view raw,
                                                         const std::optional<std::string>& output) {
    const std::string transcript(raw);
    const auto reject = [&] { return std::pair{transcript, std::optional{CleanupSkip::rejected}}; };

    if (isOnlyFiller(raw)) {
        return {std::string(), std::nullopt};
    }
    if (!output) {
        return {transcript, CleanupSkip::failed};
    }
    if (*output == cutOffReply) {
        return {transcript, CleanupSkip::truncated};
    }
    std::string trimmed = Text::trim(*output);
    if (bracketedNote().find(trimmed)) {
        trimmed.clear();
    }
    const std::string out = stripMetaPrefix(raw, trimmed);
    if (out.empty()) {
        return reject();
    }
    if (isRefusal(raw, out)) {
        return {transcript, CleanupSkip::refused};
    }
    if (tagPattern().find(out)) {
        return reject();
    }
    if (roleLabel().find(out) && !roleLabel().find(tagPattern().replace(raw, ""))) {
        return reject();
    }
    if (answersQuestion(raw, out) || dropsQuestion(raw, out)) {
        return reject();
    }
    const auto r = static_cast<double>(whitespaceWordCount(raw));
    const auto o = static_cast<double>(whitespaceWordCount(out));
    if (o > 1.3 * r && o > r + 5) {
        return reject();
    }
    if (!sharesVocabulary(raw, out)) {
        return reject();
    }
    const std::set<double> spokenNumbers = numbers(raw, true);
    for (double value : numbers(out, false)) {
        if (spokenNumbers.count(value) == 0) {
            return reject();
        }
    }
    if (addsLastSentence(raw, out)) {
        return reject();
    }
    if (endsEarly(raw, out)) {
        return {transcript, CleanupSkip::truncated};
    }
    if (addsCommentary(raw, out) || dropsOpeningWord(raw, out)) {
        return reject();
    }
    const std::string h = Text::contains(out, "\n") ? spokenBreak().replace(raw, ".") : transcript;
    const Coverage cov = coverage(h, out);
    if (cov.share < (cov.required >= coverageShortWords ? coverageMin : coverageMinShort)) {
        return reject();
    }
    if (shrinks(h, out) || losesNegation(h, out) || losesNumberWord(h, out) ||
        changesList(h, out)) {
        return reject();
    }
    return {out, std::nullopt};
}

std::string guarded(std::string_view raw, const std::optional<std::string>& output) {
    return check(raw, output).first;
}

}  // namespace Cleanup
