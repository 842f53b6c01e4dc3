#include "DictationKit/VocabularyPrompt.h"

#include "DictationKit/Text.h"

namespace VocabularyPrompt {

std::string sentence(const std::vector<std::string>& terms) {
    if (terms.empty()) {
        return "";
    }
    return " Vocabulary: " + Text::join(terms, ", ") + ".";
}

Prompt choose(const std::vector<std::string>& terms, const TokenCount& tokens,
              std::int64_t budget) {
    std::vector<std::string> given;
    for (const std::string& term : terms) {
        if (!term.empty()) {
            given.push_back(term);
        }
    }
    std::vector<std::string> kept;
    std::string text;
    for (const std::string& term : given) {
        kept.push_back(term);
        std::string longer = sentence(kept);
        if (tokens(longer) > budget) {
            kept.pop_back();
            break;
        }
        text = std::move(longer);
    }
    return {text, kept.size(), given.size() - kept.size()};
}

}  // namespace VocabularyPrompt
