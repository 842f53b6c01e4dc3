#include <algorithm>
#include <map>
#include <set>

#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupAnalysedText.h"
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

bool has(const WordSet& set, const std::string& word) {
    return set.count(word) > 0;
}

// Whether the trimmed text ends with one of the given characters (a whole character).
bool endsWithOneOf(const AnalysedText& text, std::u32string_view chars) {
    const std::u32string& last = text.lastCharacter();
    return last.size() == 1 && chars.find(last[0]) != std::u32string_view::npos;
}

bool endsWithQuestionMark(const AnalysedText& text) {
    return endsWithOneOf(text, U"?");
}

// Whether `words` holds `phrase` as consecutive words.
bool containsPhrase(const std::vector<std::string>& words, const Phrase& phrase) {
    return !phrase.empty() &&
           std::search(words.begin(), words.end(), phrase.begin(), phrase.end()) != words.end();
}

// Whether the words of `toks` hold `phrase` as consecutive words.
bool containsPhrase(const std::vector<Token>& toks, const Phrase& phrase) {
    const auto sameWord = [](const Token& token, const std::string& word) {
        return token.word == word;
    };
    return !phrase.empty() && std::search(toks.begin(), toks.end(), phrase.begin(), phrase.end(),
                                          sameWord) != toks.end();
}

// " " + the words joined by spaces + " ", with "i am", "cannot" and "can not" respelled.
std::string spelled(const std::vector<std::string>& words) {
    std::string s(1, ' ');
    s += Text::join(words, " ");
    s += ' ';
    s = Text::replaceAll(s, " i am ", " im ");
    s = Text::replaceAll(s, " cannot ", " cant ");
    return Text::replaceAll(s, " can not ", " cant ");
}

// The refusal phrases as spelled().
const std::vector<std::string>& spelledRefusals() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> spelledPhrases;
        for (const std::string& phrase : refusalPhrases()) {
            spelledPhrases.push_back(spelled(wordList(phrase)));
        }
        return spelledPhrases;
    }();
    return table;
}

std::int64_t countOf(const std::map<std::string, std::int64_t>& counts, const std::string& word) {
    const auto it = counts.find(word);
    return it == counts.end() ? 0 : it->second;
}

std::int64_t whitespaceWordCount(const AnalysedText& text) {
    return static_cast<std::int64_t>(text.whitespaceWords().size());
}

// The corrections of the transcript that the reply shows were taken.
Corrections correctionsTaken(const AnalysedText& raw, const AnalysedText& out) {
    return corrections(raw.tokens(), out.knownWords(), out.numbers(false));
}

}  // namespace

// --- The individual tests ---------------------------------------------------------------------

bool isOnlyFiller(const AnalysedText& raw) {
    for (const std::string& word : raw.whitespaceWords()) {
        if (!isFiller(Text::trim(Text::lower(word), Text::isPunctuation))) {
            return false;
        }
    }
    return true;
}

std::string stripMetaPrefix(const AnalysedText& raw, std::string_view output) {
    const std::string lowOut = Text::replaceAll(Text::lower(output), "\u2019", "'");
    const std::string lowRaw = Text::replaceAll(Text::lower(raw.trimmed()), "\u2019", "'");
    for (const std::string& prefix : metaPrefixes()) {
        const std::string p = Text::lower(prefix);
        const std::string withoutColon = p.substr(0, p.size() - 1);
        if (lowOut.starts_with(p) && !lowRaw.starts_with(withoutColon)) {
            return Text::trim(Text::dropFirst(output, Text::length(prefix)));
        }
    }
    return std::string(output);
}

bool isRefusal(const AnalysedText& raw, const AnalysedText& out) {
    const std::string reply = spelled(out.words());
    const std::string transcript = spelled(raw.words());
    for (const std::string& p : spelledRefusals()) {
        if (reply.starts_with(p) && !Text::contains(transcript, p)) {
            return true;
        }
    }
    return false;
}

bool answersQuestion(const AnalysedText& raw, const AnalysedText& out) {
    if (out.tokens().size() != 1) {
        return false;
    }
    const std::vector<std::size_t>& words = raw.nonFillerTokens();
    if (words.size() < 2) {
        return false;
    }
    return endsWithQuestionMark(raw) || has(questionWords(), raw.tokens()[words.front()].word);
}

bool dropsQuestion(const AnalysedText& raw, const AnalysedText& out) {
    if (endsWithQuestionMark(out)) {
        return false;
    }
    if (endsWithQuestionMark(raw)) {
        return true;
    }
    const std::vector<Token>& toks = raw.tokens();
    const std::vector<std::size_t>& words = raw.nonFillerTokens();
    if (words.size() < 2) {
        return false;
    }
    const std::size_t first = words.front();
    if (!has(questionWords(), toks[first].word) ||
        correctionsTaken(raw, out).dropped.count(first) > 0) {
        return false;
    }
    const std::vector<Token>& reply = out.tokens();
    return reply.empty() || reply.front().word != toks[first].word;
}

bool sharesVocabulary(const AnalysedText& raw, const AnalysedText& out) {
    const std::vector<std::string>& words = out.words();
    if (words.empty()) {
        return true;
    }
    const WordSet& known = raw.wordSet();
    const auto found = static_cast<double>(std::count_if(
        words.begin(), words.end(), [&](const std::string& w) { return has(known, w); }));
    const auto n = static_cast<double>(words.size());
    if (words.size() == 1) {
        return found == 1;
    }
    return found / n >= (words.size() < 8 ? 0.5 : 0.6);
}

bool addsLastSentence(const AnalysedText& raw, const AnalysedText& out) {
    // The sentences are read from the end: only the last one with words and whether another one
    // has words matter.
    const std::vector<std::string> pieces =
        Text::components(sentenceBreak().replace(out.text(), "\n"), "\n");
    auto piece = pieces.rbegin();
    std::vector<std::string> last;
    for (; piece != pieces.rend() && last.empty(); ++piece) {
        last = wordList(*piece);
    }
    const bool earlier = std::any_of(piece, pieces.rend(),
                                     [](const std::string& p) { return !wordList(p).empty(); });
    if (last.empty() || !earlier) {
        return false;
    }
    const WordSet& known = raw.wordSet();
    for (const std::string& word : last) {
        if (has(known, word)) {
            return false;
        }
    }
    return true;
}

bool endsEarly(const AnalysedText& raw, const AnalysedText& out) {
    std::vector<std::string> spoken = raw.words();
    std::erase_if(spoken, [](const std::string& w) { return isFiller(w); });
    if (spoken.size() < 12) {
        return false;
    }
    if (out.trimmed().empty() || endsWithOneOf(out, sentenceEnders())) {
        return false;
    }
    if (endsWithOneOf(raw, sentenceEnders())) {
        return true;
    }
    const std::vector<std::string>& reply = out.words();
    if (reply.empty()) {
        return false;
    }
    return std::find(spoken.end() - 8, spoken.end(), reply.back()) == spoken.end();
}

bool addsCommentary(const AnalysedText& raw, const AnalysedText& out) {
    const WordSet& known = raw.wordSet();
    const std::vector<std::string>& reply = out.words();
    for (const Phrase& phrase : commentaryPhrases()) {
        const bool newWord = std::any_of(phrase.begin(), phrase.end(), [&](const std::string& w) {
            return !has(articles(), w) && !has(known, w);
        });
        if (newWord && containsPhrase(reply, phrase)) {
            return true;
        }
    }
    for (const std::string word : {"cleaned", "corrected"}) {
        if (!has(known, word) && labelPattern(word).find(out.lower())) {
            return true;
        }
    }
    if (removedNote().find(out.lower()) && !removedNote().find(raw.lower())) {
        return true;
    }
    std::vector<std::string> lines = Text::components(out.text(), "\n");
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> words = wordList(lines[k]);
        if (!words.empty() && has(noteWords(), words.front()) && !has(known, words.front())) {
            return true;
        }
    }
    return false;
}

bool dropsOpeningWord(const AnalysedText& raw, const AnalysedText& out) {
    for (const std::string& word : raw.words()) {
        if (isFiller(word)) {
            continue;
        }
        if (!has(noteWords(), word)) {
            return false;
        }
        const std::vector<std::string>& reply = out.words();
        return std::find(reply.begin(), reply.end(), word) == reply.end();
    }
    return false;
}

Coverage coverage(const AnalysedText& raw, const AnalysedText& out) {
    const std::vector<Token>& toks = raw.tokens();
    const Corrections corr = correctionsTaken(raw, out);
    std::set<std::string> required;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (corr.dropped.count(k) == 0 && isContentWord(toks[k].word)) {
            required.insert(toks[k].word);
        }
    }
    if (required.empty()) {
        return {0, 1.0};
    }
    const WordSet& reply = out.knownWords();
    const auto found = std::count_if(required.begin(), required.end(),
                                     [&](const std::string& w) { return has(reply, w); });
    const auto n = static_cast<std::int64_t>(required.size());
    return {n, static_cast<double>(found) / static_cast<double>(n)};
}

std::int64_t contentCount(const AnalysedText& text, bool correcting) {
    const std::vector<Token>& toks = text.tokens();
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

bool shrinks(const AnalysedText& raw, const AnalysedText& out) {
    const std::int64_t spoken = contentCount(raw, true);
    return spoken >= shrinkMinWords &&
           static_cast<double>(spoken) * shrinkMin > static_cast<double>(contentCount(out, false));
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

bool losesNegation(const AnalysedText& raw, const AnalysedText& out) {
    const std::vector<Token>& toks = raw.tokens();
    const Corrections corr = correctionsTaken(raw, out);
    const std::map<std::string, std::int64_t>& replyCounts = out.tokenCounts();
    const std::map<std::string, std::int64_t>& rawCounts = raw.tokenCounts();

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
    for (const Phrase& marker : strongMarkers()) {
        if (containsPhrase(out.tokens(), marker)) {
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

bool losesNumberWord(const AnalysedText& raw, const AnalysedText& out) {
    const std::vector<Token>& toks = raw.tokens();
    const std::set<std::size_t> dropped = correctionsTaken(raw, out).dropped;
    std::set<double> replyNumbers = out.numbers(true);
    for (const Text::Match& m : digitsPattern().findAll(out.text())) {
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

bool changesList(const AnalysedText& raw, const AnalysedText& out) {
    const std::vector<std::int64_t>& spoken = raw.listMarkers();
    if (spoken.size() < 2) {
        return false;
    }
    for (std::size_t k = 0; k < spoken.size(); ++k) {
        if (spoken[k] != static_cast<std::int64_t>(k + 1)) {
            return false;
        }
    }
    const std::vector<std::int64_t>& reply = out.listMarkers();
    return !reply.empty() && reply != spoken;
}

// --- The same tests on plain texts ------------------------------------------------------------

bool isOnlyFiller(std::string_view raw) {
    return isOnlyFiller(AnalysedText(raw));
}

std::string stripMetaPrefix(std::string_view raw, std::string_view output) {
    return stripMetaPrefix(AnalysedText(raw), output);
}

bool isRefusal(std::string_view raw, std::string_view out) {
    return isRefusal(AnalysedText(raw), AnalysedText(out));
}

bool answersQuestion(std::string_view raw, std::string_view out) {
    return answersQuestion(AnalysedText(raw), AnalysedText(out));
}

bool dropsQuestion(std::string_view raw, std::string_view out) {
    return dropsQuestion(AnalysedText(raw), AnalysedText(out));
}

bool sharesVocabulary(std::string_view raw, std::string_view out) {
    return sharesVocabulary(AnalysedText(raw), AnalysedText(out));
}

bool addsLastSentence(std::string_view raw, std::string_view out) {
    return addsLastSentence(AnalysedText(raw), AnalysedText(out));
}

bool endsEarly(std::string_view raw, std::string_view out) {
    return endsEarly(AnalysedText(raw), AnalysedText(out));
}

bool addsCommentary(std::string_view raw, std::string_view out) {
    return addsCommentary(AnalysedText(raw), AnalysedText(out));
}

bool dropsOpeningWord(std::string_view raw, std::string_view out) {
    return dropsOpeningWord(AnalysedText(raw), AnalysedText(out));
}

Coverage coverage(std::string_view raw, std::string_view out) {
    return coverage(AnalysedText(raw), AnalysedText(out));
}

std::int64_t contentCount(std::string_view text, bool correcting) {
    return contentCount(AnalysedText(text), correcting);
}

bool shrinks(std::string_view raw, std::string_view output) {
    return shrinks(AnalysedText(raw), AnalysedText(output));
}

bool losesNegation(std::string_view raw, std::string_view out) {
    return losesNegation(AnalysedText(raw), AnalysedText(out));
}

bool losesNumberWord(std::string_view raw, std::string_view out) {
    return losesNumberWord(AnalysedText(raw), AnalysedText(out));
}

bool changesList(std::string_view raw, std::string_view output) {
    return changesList(AnalysedText(raw), AnalysedText(output));
}

// --- The check --------------------------------------------------------------------------------

std::pair<std::string, std::optional<CleanupSkip>> check(std::string_view raw,
                                                         const std::optional<std::string>& output) {
    const AnalysedText transcript(raw);
    const auto reject = [&] {
        return std::pair{transcript.text(), std::optional{CleanupSkip::rejected}};
    };

    if (isOnlyFiller(transcript)) {
        return {std::string(), std::nullopt};
    }
    if (!output) {
        return {transcript.text(), CleanupSkip::failed};
    }
    if (*output == cutOffReply) {
        return {transcript.text(), CleanupSkip::truncated};
    }
    std::string trimmed = Text::trim(*output);
    if (bracketedNote().find(trimmed)) {
        trimmed.clear();
    }
    const AnalysedText out(stripMetaPrefix(transcript, trimmed));
    if (out.text().empty()) {
        return reject();
    }
    if (isRefusal(transcript, out)) {
        return {transcript.text(), CleanupSkip::refused};
    }
    if (tagPattern().find(out.text())) {
        return reject();
    }
    if (roleLabel().find(out.text()) && !roleLabel().find(tagPattern().replace(raw, ""))) {
        return reject();
    }
    if (answersQuestion(transcript, out) || dropsQuestion(transcript, out)) {
        return reject();
    }
    const auto r = static_cast<double>(whitespaceWordCount(transcript));
    const auto o = static_cast<double>(whitespaceWordCount(out));
    if (o > 1.3 * r && o > r + 5) {
        return reject();
    }
    if (!sharesVocabulary(transcript, out)) {
        return reject();
    }
    const std::set<double>& spokenNumbers = transcript.numbers(true);
    for (double value : out.numbers(false)) {
        if (spokenNumbers.count(value) == 0) {
            return reject();
        }
    }
    if (addsLastSentence(transcript, out)) {
        return reject();
    }
    if (endsEarly(transcript, out)) {
        return {transcript.text(), CleanupSkip::truncated};
    }
    if (addsCommentary(transcript, out) || dropsOpeningWord(transcript, out)) {
        return reject();
    }
    // With line breaks in the reply, a spoken "new line" or "new paragraph" reads as a break.
    std::optional<AnalysedText> withBreaks;
    if (Text::contains(out.text(), "\n")) {
        std::string h = spokenBreak().replace(raw, ".");
        if (h != raw) {
            withBreaks.emplace(h);
        }
    }
    const AnalysedText& h = withBreaks ? *withBreaks : transcript;
    const Coverage cov = coverage(h, out);
    if (cov.share < (cov.required >= coverageShortWords ? coverageMin : coverageMinShort)) {
        return reject();
    }
    if (shrinks(h, out) || losesNegation(h, out) || losesNumberWord(h, out) ||
        changesList(h, out)) {
        return reject();
    }
    return {out.text(), std::nullopt};
}

std::string guarded(std::string_view raw, const std::optional<std::string>& output) {
    return check(raw, output).first;
}

}  // namespace Cleanup
