#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/PreviewDisplay.h"
#include "DictationKit/PreviewText.h"

using std::nullopt;
using std::string;

TEST(PreviewText, NonSpeech) {
    const std::vector<std::pair<string, bool>> cases{
        {"[BLANK_AUDIO]", true},
        {"  [Music]  ", true},
        {"(music)", true},
        {"*laughs*", true},
        {"[Music] (applause) *cough*", true},
        {"[Music] a", true},  // one letter left
        {"", true},
        {"...", true},
        {"a a a", true},
        {"I I", true},
        {"5 5 5 5", true},
        {"a a b", false},
        {"ok", false},  // two letters, one word
        {"I am", false},
        {"[Music] hello there", false},
        {"hello (laughs) there", false},
        {"so so", false},         // a word of two letters said twice
        {"e\u0301", true},        // one user-perceived character
        {"\u00E9 \u00C9", true},  // the same single letter in both cases
        {"\u4F60\u597D", false},  // two letters without spaces
        {"[unclosed bracket", false},
        {"\xFF\xFE", true},
    };
    for (const auto& [text, nonSpeech] : cases) {
        EXPECT_EQ(PreviewText::isNonSpeech(text), nonSpeech) << text;
    }
}

TEST(PreviewText, CountingWords) {
    EXPECT_EQ(PreviewText::countingWords("Don't STOP, 3 times -- ' '' ok?"),
              (std::vector<string>{"don't", "stop", "3", "times", "ok"}));
    EXPECT_EQ(PreviewText::countingWords(""), std::vector<string>{});
    EXPECT_EQ(PreviewText::countingWords("Stra\u00DFe \u00C9t\u00E9"),
              (std::vector<string>{"stra\u00DFe", "\u00E9t\u00E9"}));
}

TEST(PreviewText, Loops) {
    const std::vector<std::pair<string, bool>> cases{
        {"go go go go", true},
        {"go go go", false},
        {"Go, go. GO go!", true},
        {"I said go go go go now", true},
        {"thank you thank you thank you", true},
        {"thank you thank you", false},
        {"one two three one two three one two three", true},
        {"one two three one two three", false},
        {"one two three four one two three four", true},
        {"a b c d e f g h a b c d e f g h", true},
        {"a b c d e f g h i a b c d e f g h i", false},  // nine words: too long a phrase
        {"don't don't don't don't", true},
        {"don't dont don't dont", false},
        {"we went to the shop and then we went home", false},
        {"", false},
    };
    for (const auto& [text, loop] : cases) {
        EXPECT_EQ(PreviewText::isLoop(text), loop) << text;
    }
}

TEST(PreviewText, MaxWordsAndShouldShow) {
    EXPECT_EQ(PreviewText::maxWords(1), 10);
    EXPECT_EQ(PreviewText::maxWords(10), 64);
    EXPECT_EQ(PreviewText::maxWords(0), 4);
    EXPECT_EQ(PreviewText::maxWords(0.1), 5);
    EXPECT_EQ(PreviewText::maxWords(std::nan("")), 4);
    EXPECT_GT(PreviewText::maxWords(1e300), 1'000'000'000);

    const string ten = "one two three four five six seven eight nine ten";
    struct Case {
        string text;
        double seconds;
        bool show;
    };
    const std::vector<Case> cases{
        {ten, 1.0, true},
        {ten + " eleven", 1.0, false},
        {ten + " eleven", 1.2, true},
        {"[Music]", 5.0, false},
        {"thank you thank you thank you", 5.0, false},
        {"hello there", 1.5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewText::shouldShow(c.text, c.seconds), c.show) << c.text;
    }
}

TEST(PreviewText, AnyTextTerminates) {
    string text;
    for (int i = 0; i < 3000; ++i) {
        text += (i % 3 == 0) ? "[(*" : "word ";
        text += static_cast<char>(0x80 + i % 64);
    }
    PreviewText::isNonSpeech(text);
    PreviewText::isLoop(text);
    EXPECT_FALSE(PreviewText::shouldShow(text, 1.0));
}

TEST(PreviewDisplay, ShowsListeningUntilTheFirstGoodPreviewThenKeepsIt) {
    PreviewDisplay display;
    EXPECT_EQ(PreviewDisplay::listening, "Listening\xE2\x80\xA6");
    struct Step {
        string text;
        double minNoSpeech;
        double seconds;
        std::optional<string> shows;
        std::int64_t shown;
    };
    const std::vector<Step> steps{
        {"", 0.0, 2.0, nullopt, 0},
        {"[BLANK_AUDIO]", 0.0, 2.0, PreviewDisplay::listening, 0},
        {"hello there", 0.7, 2.0, PreviewDisplay::listening, 0},  // likely not speech
        {"hello there", 0.6, 2.0, "hello there", 1},
        {"(coughs)", 0.0, 2.5, nullopt, 1},  // the last good preview stays
        {"hello there hello there hello there", 0.0, 3.0, nullopt, 1},
        {"", 0.0, 3.0, nullopt, 1},
        {"hello there, how are you", 0.1, 3.5, "hello there, how are you", 2},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(display.update(s.text, s.minNoSpeech, s.seconds), s.shows) << "step " << i;
        EXPECT_EQ(display.shown, s.shown) << "step " << i;
    }
}
