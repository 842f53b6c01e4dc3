#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/VocabularyPrompt.h"
#include "DictationKit/VocabularyTerms.h"

namespace {

using Terms = std::vector<std::string>;

// One token per word of the text (space-separated), as a stand-in tokenizer.
std::int64_t words(const std::string& text) {
    std::int64_t count = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c != ' ' && !inWord) {
            ++count;
        }
        inWord = c != ' ';
    }
    return count;
}

}  // namespace

TEST(VocabularyPrompt, TheSentenceListsTheTerms) {
    EXPECT_EQ(VocabularyPrompt::sentence({}), "");
    EXPECT_EQ(VocabularyPrompt::sentence({"Talvex"}), " Vocabulary: Talvex.");
    EXPECT_EQ(VocabularyPrompt::sentence({"Talvex", "Kubernetes", "Nguyễn", "New York"}),
              " Vocabulary: Talvex, Kubernetes, Nguyễn, New York.");
}

TEST(VocabularyPrompt, TermsBeyondTheBudgetAreLeftOut) {
    struct Case {
        const char* name;
        Terms terms;
        std::int64_t budget;
        std::string text;
        std::size_t kept;
        std::size_t leftOut;
    };
    // " Vocabulary: a." is 2 words; each further term adds one (two for "c d").
    const std::vector<Case> cases = {
        {"no terms", {}, 100, "", 0, 0},
        {"all fit", {"a", "b"}, 3, " Vocabulary: a, b.", 2, 0},
        {"exactly the budget", {"a", "b", "c"}, 4, " Vocabulary: a, b, c.", 3, 0},
        {"one over", {"a", "b", "c"}, 3, " Vocabulary: a, b.", 2, 1},
        {"a phrase that does not fit ends the list", {"a", "c d", "e"}, 3, " Vocabulary: a.", 1, 2},
        {"not even the first", {"a", "b"}, 1, "", 0, 2},
        {"no budget", {"a"}, 0, "", 0, 1},
        {"empty terms are skipped", {"", "a", ""}, 10, " Vocabulary: a.", 1, 0},
    };
    for (const Case& c : cases) {
        const VocabularyPrompt::Prompt p = VocabularyPrompt::choose(c.terms, words, c.budget);
        EXPECT_EQ(p.text, c.text) << c.name;
        EXPECT_EQ(p.kept, c.kept) << c.name;
        EXPECT_EQ(p.leftOut, c.leftOut) << c.name;
        EXPECT_LE(words(p.text), c.budget) << c.name;
    }
}

TEST(VocabularyPrompt, ALongListStopsAtTheBudgetOfBytes) {
    // With the byte count (a bound of any byte-level tokenizer) and whisper's 223 tokens.
    Terms terms;
    for (int i = 0; i < 100; ++i) {
        terms.push_back("term" + std::to_string(i));
    }
    const auto bytes = [](const std::string& text) {
        return static_cast<std::int64_t>(text.size());
    };
    const VocabularyPrompt::Prompt p = VocabularyPrompt::choose(terms, bytes, 223);
    EXPECT_EQ(p.kept + p.leftOut, terms.size());
    EXPECT_GT(p.leftOut, 0u);
    EXPECT_LE(bytes(p.text), 223);
    const Terms oneMore(terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(p.kept + 1));
    EXPECT_GT(bytes(VocabularyPrompt::sentence(oneMore)), 223);
}

TEST(VocabularyTerms, WhatATermMayHold) {
    struct Case {
        std::string term;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"Talvex", true},
        {"Kubernetes", true},
        {"Nguyễn", true},
        {"Nguye\u0302\u0303n", true},  // combining marks
        {"Москва", true},
        {"λόγος", true},
        {"北京大学", true},
        {"GPT-4", true},
        {"O'Brien", true},
        {"O\u2019Brien", true},
        {"rock 'n' roll", true},
        {"New York City", true},
        {"", false},
        {"C++", false},
        {"a.b", false},
        {"hello!", false},
        {"tab\there", false},
        {"<script>", false},
        {"50%", false},
        {"emoji \U0001F600", false},
        {std::string(60, 'a'), true},
        {std::string(61, 'a'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!VocabularyTerms::problem(c.term).has_value(), c.accepted) << c.term;
    }
    EXPECT_EQ(VocabularyTerms::problem("C++"),
              "Use letters, digits, hyphens, apostrophes and spaces only (not \u201c+\u201d).");
    EXPECT_EQ(VocabularyTerms::problem(""), "Type a word or a phrase.");
}

TEST(VocabularyTerms, NormalisedAndWrittenText) {
    EXPECT_EQ(VocabularyTerms::normalized("  New \t York\n"), "New York");
    EXPECT_EQ(VocabularyTerms::normalized(""), "");
    EXPECT_FALSE(VocabularyTerms::writtenProblem("C++ (language)"));
    EXPECT_FALSE(VocabularyTerms::writtenProblem("Talvex\u2122"));
    EXPECT_EQ(VocabularyTerms::writtenProblem(""), "Type the text to write.");
    EXPECT_EQ(VocabularyTerms::writtenProblem("two\nlines"), "Write one line of text.");
}
