#pragma once

// The individual tests of Cleanup::check. In each, `raw` is the transcript and `out` the reply
// as the check sees it (trimmed, a bracketed note emptied, a label removed). Each test also
// takes the texts already analysed, which is how the check calls them: it reads each text once.

#include <cstdint>
#include <string>
#include <string_view>

#include "DictationKit/CleanupAnalysedText.h"

namespace Cleanup {

// The reply without a leading label such as "Cleaned text:" that the transcript does not start
// with; unchanged when it has none.
std::string stripMetaPrefix(std::string_view raw, std::string_view output);
// The reply starts with a refusal phrase that the transcript does not hold.
bool isRefusal(std::string_view raw, std::string_view out);
// A one-word reply to a dictated question.
bool answersQuestion(std::string_view raw, std::string_view out);
// The transcript is a question and the reply is not.
bool dropsQuestion(std::string_view raw, std::string_view out);
// Enough of the reply's words come from the transcript.
bool sharesVocabulary(std::string_view raw, std::string_view out);
// The reply's last sentence holds no word of the transcript.
bool addsLastSentence(std::string_view raw, std::string_view out);
// The reply stops before the end of a long transcript.
bool endsEarly(std::string_view raw, std::string_view out);
// The reply talks about the transcript or the cleanup.
bool addsCommentary(std::string_view raw, std::string_view out);
// The transcript opens with a note word that the reply dropped.
bool dropsOpeningWord(std::string_view raw, std::string_view out);

struct Coverage {
    std::int64_t required = 0;  // n: the distinct content words the reply must keep
    double share = 1.0;         // c: the part of them the reply holds
};
// How much of the transcript's content the reply keeps.
Coverage coverage(std::string_view raw, std::string_view out);
// The reply lost a spoken negation.
bool losesNegation(std::string_view raw, std::string_view out);
// The reply lost a spoken number.
bool losesNumberWord(std::string_view raw, std::string_view out);

// The tests above and those of Cleanup.h on analysed texts.
bool isOnlyFiller(const AnalysedText& raw);
std::string stripMetaPrefix(const AnalysedText& raw, std::string_view output);
bool isRefusal(const AnalysedText& raw, const AnalysedText& out);
bool answersQuestion(const AnalysedText& raw, const AnalysedText& out);
bool dropsQuestion(const AnalysedText& raw, const AnalysedText& out);
bool sharesVocabulary(const AnalysedText& raw, const AnalysedText& out);
bool addsLastSentence(const AnalysedText& raw, const AnalysedText& out);
bool endsEarly(const AnalysedText& raw, const AnalysedText& out);
bool addsCommentary(const AnalysedText& raw, const AnalysedText& out);
bool dropsOpeningWord(const AnalysedText& raw, const AnalysedText& out);
Coverage coverage(const AnalysedText& raw, const AnalysedText& out);
bool losesNegation(const AnalysedText& raw, const AnalysedText& out);
bool losesNumberWord(const AnalysedText& raw, const AnalysedText& out);
std::int64_t contentCount(const AnalysedText& text, bool correcting);
bool shrinks(const AnalysedText& raw, const AnalysedText& out);
bool changesList(const AnalysedText& raw, const AnalysedText& out);

}  // namespace Cleanup
