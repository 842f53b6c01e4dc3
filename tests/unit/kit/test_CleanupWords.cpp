#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DictationKit/CleanupWords.h"
#include "DictationKit/Text.h"

using Cleanup::Token;
using Strings = std::vector<std::string>;

namespace {

Strings words(const std::vector<Token>& toks) {
    Strings w;
    for (const Token& t : toks) {
        w.push_back(t.word);
    }
    return w;
}

}  // namespace

TEST(CleanupWords, FillerMatchesItsPattern) {
    const Text::Regex pattern(Cleanup::fillerPattern);
    for (const std::string word :
         {"um",   "umm", "uum", "uh",  "uhh", "ah",  "aah", "er", "err", "erm", "errmm", "hm",
          "hmmm", "m",   "mmm", "",    "u",   "a",   "h",   "e",  "ur",  "umh", "ermm",  "mh",
          "hum",  "the", "uhm", "ahh", "mum", "mhm", "eh",  "oh", "Um",  "umu"}) {
        EXPECT_EQ(Cleanup::isFiller(word), pattern.find(word)) << word;
    }
}

TEST(CleanupWords, TablesHaveTheirSizes) {
    EXPECT_EQ(Cleanup::nonContentWords().size(), 50u);
    EXPECT_EQ(Cleanup::correctionMarkers().size(), 14u);
    EXPECT_EQ(Cleanup::strongMarkers().size(), 9u);
    EXPECT_EQ(Cleanup::strongMarkers().back(), (Strings{"no", "wait"}));
    EXPECT_EQ(Cleanup::strongMarkers()[7], (Strings{"correction"}));
    EXPECT_EQ(Cleanup::numberWords().size(), 41u);
    EXPECT_EQ(Cleanup::refusalPhrases().size(), 15u);
    EXPECT_EQ(Cleanup::questionWords().size(), 27u);
}

TEST(CleanupWords, WordList) {
    EXPECT_EQ(Cleanup::wordList("Don\u2019t STOP-now, it's 42 o'clock 3rd!"),
              (Strings{"dont", "stop", "now", "its", "oclock", "3rd"}));
    EXPECT_EQ(Cleanup::wordList("\u00c9t\u00e9 \u0663\u0664 x"), (Strings{"\u00e9t\u00e9", "x"}));
    EXPECT_TRUE(Cleanup::wordList("... 12 ...").empty());
    EXPECT_EQ(Cleanup::whitespaceWords(" a\tb\n\nc "), (Strings{"a", "b", "c"}));
}

TEST(CleanupWords, TokensSpellOutContractionsAndMarkClauses) {
    struct Case {
        std::string text;
        Strings words;
    };
    const std::vector<Case> cases = {
        {"I won't, can't, cannot go", {"i", "will", "not", "can", "not", "can", "not", "go"}},
        {"They'll say we're sure you've I'm he'd",
         {"they", "will", "say", "we", "are", "sure", "you", "have", "i", "am", "he", "would"}},
        {"It\u2019s what's John's", {"it", "is", "what", "is", "john"}},
        {"let's go, lets go", {"let", "us", "go", "let", "us", "go"}},
        {"dont wont im its thats",
         {"do", "not", "will", "not", "i", "am", "it", "is", "that", "is"}},
        {"dontcha <Transcript>stop</ transcript>", {"dontcha", "stop"}},
        {"rock'n'roll", {"rocknroll"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(words(Cleanup::tokens(c.text)), c.words) << c.text;
    }
    const std::vector<Token> toks = Cleanup::tokens("Hi there. Send it? Yes! ok... 3.5");
    EXPECT_EQ(toks, (std::vector<Token>{{"hi", true},
                                        {"there", false},
                                        {"send", true},
                                        {"it", false},
                                        {"yes", true},
                                        {"ok", true},
                                        {"3", true},
                                        {"5", true}}));
}

TEST(CleanupWords, Numbers) {
    struct Case {
        std::string text;
        bool includeWordValues;
        std::set<double> values;
    };
    const std::vector<Case> cases = {
        {"one hundred twenty three", false, {123}},
        {"three thousand five hundred", false, {3500}},
        {"twenty twenty", false, {20}},
        {"three four", false, {3, 4}},
        {"twenty five", true, {20, 5, 25}},
        {"two million three hundred thousand", false, {2300000}},
        {"twelve three", false, {12, 3}},
        {"first and second", false, {1, 2}},
        {"1,000 and 2.5 and 1,5 and 3.4.5", false, {1000, 2.5, 15}},
        {"version 1.2.3", false, {}},  // no reading of 1.2.3 parses
        {"room 12b, twenty-one", false, {12, 21}},
        {"\u0663 apples", false, {}},  // digits other than ASCII are not read
        {"no numbers here", true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cleanup::numbers(c.text, c.includeWordValues), c.values) << c.text;
        const Cleanup::NumberSets sets = Cleanup::numberSets(c.text);
        EXPECT_EQ(c.includeWordValues ? sets.withWordValues : sets.numbers, c.values) << c.text;
    }
    // Repeated multipliers neither overflow nor crash.
    std::string many;
    for (int k = 0; k < 400; ++k) {
        many += "hundred thousand million ";
    }
    EXPECT_FALSE(Cleanup::numbers(many, false).empty());
}

TEST(CleanupWords, ListMarkers) {
    struct Case {
        std::string text;
        std::vector<std::int64_t> markers;
    };
    const std::vector<Case> cases = {
        {"step first open. step second close. step third lock.", {1, 2, 3}},
        {"1. eggs\n2) milk\n  3. bread", {1, 2, 3}},
        {"firstly this, secondly that", {1, 2}},
        {"item 1st and item 2nd and point 3", {1, 2, 3}},
        {"number five is alive", {5}},
        {"I have two cats and 3 dogs", {}},  // not next to an item word
        {"step 99999999999999999999", {}},   // too large to read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cleanup::listMarkers(c.text), c.markers) << c.text;
    }
}

TEST(CleanupWords, Corrections) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> reply;
        std::set<std::size_t> dropped, markers;
    };
    const std::vector<Case> cases = {
        // send(0) it(1) tuesday(2) no(3) wait(4) i(5) mean(6) wednesday(7): the markers chain.
        {"chained, no reply",
         "send it tuesday no wait i mean wednesday",
         std::nullopt,
         {0, 1, 2, 3, 4, 5, 6},
         {3, 4, 5, 6}},
        {"chained, reply takes it",
         "send it tuesday no wait i mean wednesday",
         "Send it Wednesday.",
         {0, 1, 2, 3, 4, 5, 6},
         {3, 4, 5, 6}},
        {"chained, reply does not take it",
         "send it tuesday no wait i mean wednesday",
         "Send it Tuesday.",
         {},
         {}},
        {"a marker that starts a clause is not one",
         "Send it. Sorry, wednesday",
         std::nullopt,
         {},
         {}},
        {"after conjunctions only it is not one", "and no we go", std::nullopt, {}, {}},
        // call(0) him(1) um(2) sorry(3) it(4) is(5) late(6): a pronoun opens the replacement.
        {"pronoun", "call him um sorry it is late", "Call. It is late.", {0, 1, 3, 4}, {3}},
        // buy(0) two(1) sorry(2) three(3) apples(4): a number decides by value.
        {"number replacement taken", "buy two sorry three apples", "Buy 3 apples.", {0, 1, 2}, {2}},
        {"number replacement not taken", "buy two sorry three apples", "Buy 2 apples.", {}, {}},
        {"replacement runs out", "send it sorry", "Send it.", {0, 1, 2}, {2}},
    };
    for (const Case& c : cases) {
        const Cleanup::Corrections found = Cleanup::corrections(Cleanup::tokens(c.text), c.reply);
        EXPECT_EQ(found.dropped, c.dropped) << c.name;
        EXPECT_EQ(found.markers, c.markers) << c.name;
    }
}

TEST(CleanupWords, MarkerAtFindsTheFirstEntryInTableOrder) {
    const std::vector<Token> toks = Cleanup::tokens("x actually make it y actually z no");
    EXPECT_EQ(Cleanup::markerAt(toks, 0), std::nullopt);
    EXPECT_EQ(Cleanup::markerAt(toks, 1), std::optional<std::size_t>(2));   // actually make it
    EXPECT_EQ(Cleanup::markerAt(toks, 5), std::optional<std::size_t>(10));  // actually
    EXPECT_EQ(Cleanup::markerAt(toks, 7), std::optional<std::size_t>(12));  // no
    EXPECT_EQ(Cleanup::markerAt(toks, 8), std::nullopt);                    // past the end
}
