#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DictationKit/CleanupAnalysedText.h"
#include "DictationKit/CleanupWords.h"
#include "DictationKit/Text.h"

// Every form of an analysed text is what the word functions give for the text itself, asked
// for in any order and more than once.
TEST(CleanupAnalysedText, FormsAreThoseOfTheText) {
    const std::vector<std::string> texts = {
        "",
        "   ",
        "Um, so I can't  send it Tuesday. No wait, Wednesday?",
        "<transcript>It's twenty five past ten</transcript> ok",
        "1. eggs\n2) milk\n  3. bread",
        "step first open. step second close!",
        "Caf\u00e9 \u00c9T\u00c9 na\u00efve \u2019quoted\u2019 \U0001F600 done.",
        "bad \xff\xfe utf8 \xc3",
        "one hundred and 2,500 dollars, firstly",
    };
    for (const std::string& text : texts) {
        const Cleanup::AnalysedText analysed(text);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(analysed.text(), text);
            EXPECT_EQ(analysed.listMarkers(), Cleanup::listMarkers(text)) << text;
            EXPECT_EQ(analysed.numbers(true), Cleanup::numbers(text, true)) << text;
            EXPECT_EQ(analysed.numbers(false), Cleanup::numbers(text, false)) << text;
            EXPECT_EQ(analysed.lower(), Text::lower(text)) << text;
            EXPECT_EQ(analysed.trimmed(), Text::trim(text)) << text;
            EXPECT_EQ(analysed.lastCharacter(), Text::decode(Text::lastCharacter(Text::trim(text))))
                << text;
            EXPECT_EQ(analysed.whitespaceWords(), Cleanup::whitespaceWords(text)) << text;
            const std::vector<std::string> words = Cleanup::wordList(text);
            EXPECT_EQ(analysed.words(), words) << text;
            EXPECT_EQ(analysed.wordSet(), Cleanup::WordSet(words.begin(), words.end())) << text;

            const std::vector<Cleanup::Token> toks = Cleanup::tokens(text);
            EXPECT_EQ(analysed.tokens(), toks) << text;
            Cleanup::WordSet known(words.begin(), words.end());
            std::map<std::string, std::int64_t> counts;
            std::vector<std::size_t> nonFiller;
            for (std::size_t k = 0; k < toks.size(); ++k) {
                known.insert(toks[k].word);
                ++counts[toks[k].word];
                if (!Cleanup::isFiller(toks[k].word)) {
                    nonFiller.push_back(k);
                }
            }
            EXPECT_EQ(analysed.knownWords(), known) << text;
            EXPECT_EQ(analysed.tokenCounts(), counts) << text;
            EXPECT_EQ(analysed.nonFillerTokens(), nonFiller) << text;
        }
    }
}

// Corrections judged against a reply's words and numbers read beforehand are those judged
// against the reply's text.
TEST(CleanupAnalysedText, CorrectionsAgainstAnAnalysedReply) {
    struct Case {
        std::string text;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"send it tuesday no wait i mean wednesday", "Send it Wednesday."},
        {"send it tuesday no wait i mean wednesday", "Send it Tuesday."},
        {"buy two sorry three apples", "Buy 3 apples."},
        {"buy two sorry three apples", "Buy 2 apples."},
        {"call him um sorry it is late", "Call. It is late."},
    };
    for (const Case& c : cases) {
        const std::vector<Cleanup::Token> toks = Cleanup::tokens(c.text);
        const Cleanup::AnalysedText reply(c.reply);
        const Cleanup::Corrections direct = Cleanup::corrections(toks, c.reply);
        const Cleanup::Corrections read =
            Cleanup::corrections(toks, reply.knownWords(), reply.numbers(false));
        EXPECT_EQ(read.dropped, direct.dropped) << c.text << " / " << c.reply;
        EXPECT_EQ(read.markers, direct.markers) << c.text << " / " << c.reply;
    }
}
