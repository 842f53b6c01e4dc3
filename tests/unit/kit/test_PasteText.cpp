#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DictationKit/PasteText.h"
#include "DictationKit/Text.h"

TEST(PasteText, SingleLine) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases{
        {"CR LF tab and a final LF", "word,\r\n\tsecond\n", "word, second"},
        {"paragraph separator alone", "one\u2029two", "one two"},
        {"line separator", "one\u2028two", "one two"},
        {"two spaces stay", "one  two", "one  two"},
        {"indented paragraph break", "one   \n\n\n    two", "one two"},
        {"breaks separated by spaces", "a \u2028 \u2028 b", "a  b"},
        {"trimmed at both ends", " \t\n lead \u00A0and trail\u3000\n", "lead \u00A0and trail"},
        {"only breaks", "\r\n\r\n", ""},
        {"empty", "", ""},
        {"vertical tab and NEL are not line breaks", "a\vb\u0085c", "a\vb\u0085c"},
        {"emoji and marks kept", "\U0001F44D\ne\u0301", "\U0001F44D e\u0301"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasteText::singleLine(c.in), c.out) << c.name;
    }
}

TEST(PasteText, AnyBytesTerminateAsValidText) {
    // Invalid UTF-8 reads as U+FFFD; the line breaks around it are still flattened.
    EXPECT_EQ(PasteText::singleLine("a\xFF\nb\xC3"), "a\xFF b\xC3");
    std::string noise;
    for (int i = 0; i < 20000; ++i) {
        noise += static_cast<char>((i * 7919) % 256);
    }
    const std::string flat = PasteText::singleLine(noise);
    EXPECT_EQ(flat.find('\n'), std::string::npos);
    EXPECT_EQ(flat.find('\r'), std::string::npos);
}

// The flattening is exactly the replacement of "[ \t]*[\r\n\u2028\u2029]+[ \t]*" by one space
// and a trim, for every short text over the characters that matter.
TEST(PasteText, SameAsThePlainPatternOnShortTexts) {
    const Text::Regex plain(R"([ \t]*[\r\n\u2028\u2029]+[ \t]*)");
    const std::vector<std::string> alphabet{" ", "\t", "\n", "\r", "\u2028", "a"};
    std::uint32_t seed = 12345;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        seed = seed * 1103515245 + 12345;
        const int length = static_cast<int>((seed >> 16) % 12);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            text += alphabet[(seed >> 16) % alphabet.size()];
        }
        ASSERT_EQ(PasteText::singleLine(text), Text::trim(plain.replace(text, " ")))
            << "text of " << text.size() << " bytes, round " << round;
    }
}

TEST(PasteText, LongRunOfSpacesBeforeALineBreak) {
    const std::string text = "a" + std::string(100000, ' ') + "x\ny";
    EXPECT_EQ(PasteText::singleLine(text), "a" + std::string(100000, ' ') + "x y");
}
