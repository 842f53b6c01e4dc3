#pragma once

// What the vocabulary and the replacements accept from the user. Pure; may run on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace VocabularyTerms {

// The longest term, in user-perceived characters.
inline constexpr std::size_t maxCharacters = 60;

// `term` as it is kept: white space trimmed at both ends, each run of it inside one space.
std::string normalized(std::string_view term);

// Why `term` (normalised) cannot be a vocabulary term or a heard phrase, as a sentence for the
// settings; nothing when it can. A term is one or more words of letters (any script, with their
// combining marks), digits, hyphens and apostrophes, separated by single spaces.
std::optional<std::string> problem(std::string_view term);

// Why `written` (normalised) cannot be written in place of a heard phrase; nothing when it can:
// any text of one line, not empty.
std::optional<std::string> writtenProblem(std::string_view written);

}  // namespace VocabularyTerms
