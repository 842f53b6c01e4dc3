#pragma once

// The sentence that tells the speech model which words to expect, within its prompt budget.
// Pure; may run on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VocabularyPrompt {

// The number of the recogniser's tokens in a text.
using TokenCount = std::function<std::int64_t(const std::string&)>;

struct Prompt {
    // Empty when no term is given (the model then runs without a prompt).
    std::string text;
    std::size_t kept = 0;
    std::size_t leftOut = 0;

    bool operator==(const Prompt&) const = default;
};

// " Vocabulary: Talvex, Kubernetes, Nguyễn." for those terms; empty for none. It starts with a
// space, as the text before a transcript does when the model reads it.
std::string sentence(const std::vector<std::string>& terms);

// The sentence of the longest run of `terms`, from the first, whose tokens stay within `budget`;
// the terms after it are left out. Empty terms are skipped (neither kept nor left out).
Prompt choose(const std::vector<std::string>& terms, const TokenCount& tokens, std::int64_t budget);

}  // namespace VocabularyPrompt
