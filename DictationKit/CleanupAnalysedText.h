#pragma once

// A transcript or a reply as the cleanup guards read it. Each form they test (lower case,
// words, tokens, numbers, list markers …) is derived from the text on first use and then kept,
// so one check reads each text once however many guards look at it. An AnalysedText belongs to
// one check on one thread: its forms are filled in as they are asked for.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/CleanupWords.h"

namespace Cleanup {

class AnalysedText {
  public:
    explicit AnalysedText(std::string_view text) : text_(text) {}

    const std::string& text() const { return text_; }
    // Text::lower(text).
    const std::string& lower() const;
    // Text::trim(text).
    const std::string& trimmed() const;
    // The last user-perceived character of trimmed() as code points (empty for no text).
    const std::u32string& lastCharacter() const;
    // whitespaceWords(text).
    const std::vector<std::string>& whitespaceWords() const;
    // wordList(text), and the same words as a set.
    const std::vector<std::string>& words() const;
    const WordSet& wordSet() const;
    // tokens(text); the indices of the tokens that are not filler; how often each word occurs.
    const std::vector<Token>& tokens() const;
    const std::vector<std::size_t>& nonFillerTokens() const;
    const std::map<std::string, std::int64_t>& tokenCounts() const;
    // The words of tokens() and of words() together: every word a reply is known to hold.
    const WordSet& knownWords() const;
    // numbers(text, includeWordValues).
    const std::set<double>& numbers(bool includeWordValues) const;
    // listMarkers(text).
    const std::vector<std::int64_t>& listMarkers() const;

  private:
    std::string text_;
    mutable std::optional<std::string> lower_;
    mutable std::optional<std::string> trimmed_;
    mutable std::optional<std::u32string> lastCharacter_;
    mutable std::optional<std::vector<std::string>> whitespaceWords_;
    mutable std::optional<std::vector<std::string>> words_;
    mutable std::optional<WordSet> wordSet_;
    mutable std::optional<std::vector<Token>> tokens_;
    mutable std::optional<std::vector<std::size_t>> nonFillerTokens_;
    mutable std::optional<std::map<std::string, std::int64_t>> tokenCounts_;
    mutable std::optional<WordSet> knownWords_;
    mutable std::optional<NumberSets> numberSets_;
    mutable std::optional<std::vector<std::int64_t>> listMarkers_;
};

}  // namespace Cleanup
