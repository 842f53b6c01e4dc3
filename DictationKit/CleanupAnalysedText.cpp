#include "DictationKit/CleanupAnalysedText.h"

#include "DictationKit/Text.h"

namespace Cleanup {

namespace {

// The form held in `slot`, made by `make` the first time it is asked for.
template <typename T, typename Make>
const T& once(std::optional<T>& slot, Make make) {
    if (!slot) {
        slot.emplace(make());
    }
    return *slot;
}

}  // namespace

const std::string& AnalysedText::lower() const {
    return once(lower_, [&] { return Text::lower(text_); });
}

const std::string& AnalysedText::trimmed() const {
    return once(trimmed_, [&] { return Text::trim(text_); });
}

const std::u32string& AnalysedText::lastCharacter() const {
    return once(lastCharacter_, [&] { return Text::decode(Text::lastCharacter(trimmed())); });
}

const std::vector<std::string>& AnalysedText::whitespaceWords() const {
    return once(whitespaceWords_, [&] { return Cleanup::whitespaceWords(text_); });
}

const std::vector<std::string>& AnalysedText::words() const {
    return once(words_, [&] { return wordList(text_); });
}

const WordSet& AnalysedText::wordSet() const {
    return once(wordSet_, [&] { return WordSet(words().begin(), words().end()); });
}

const std::vector<Token>& AnalysedText::tokens() const {
    return once(tokens_, [&] { return Cleanup::tokens(text_); });
}

const std::vector<std::size_t>& AnalysedText::nonFillerTokens() const {
    return once(nonFillerTokens_, [&] {
        std::vector<std::size_t> indices;
        for (std::size_t k = 0; k < tokens().size(); ++k) {
            if (!isFiller(tokens()[k].word)) {
                indices.push_back(k);
            }
        }
        return indices;
    });
}

const std::map<std::string, std::int64_t>& AnalysedText::tokenCounts() const {
    return once(tokenCounts_, [&] {
        std::map<std::string, std::int64_t> counts;
        for (const Token& token : tokens()) {
            ++counts[token.word];
        }
        return counts;
    });
}

const WordSet& AnalysedText::knownWords() const {
    return once(knownWords_, [&] {
        WordSet known = wordSet();
        for (const Token& token : tokens()) {
            known.insert(token.word);
        }
        return known;
    });
}

const std::set<double>& AnalysedText::numbers(bool includeWordValues) const {
    const NumberSets& sets = once(numberSets_, [&] { return numberSets(text_); });
    return includeWordValues ? sets.withWordValues : sets.numbers;
}

const std::vector<std::int64_t>& AnalysedText::listMarkers() const {
    return once(listMarkers_, [&] {
        // Most texts have no numbered lines and read as their own tokens.
        const std::string items = numberedLinesAsItems(text_);
        return Cleanup::listMarkers(items == text_ ? tokens() : Cleanup::tokens(items));
    });
}

}  // namespace Cleanup
