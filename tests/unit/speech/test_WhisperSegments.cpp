#include "Dictation/speech/WhisperSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JoinCase {
    const char* name;
    std::vector<WhisperSegment> segments;
    WhisperResult expected;
};

class Joining : public testing::TestWithParam<JoinCase> {};

TEST_P(Joining, JoinsTrimsAndTakesTheNoSpeechExtremes) {
    EXPECT_EQ(WhisperSegments::result(GetParam().segments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, Joining,
    testing::Values(
        JoinCase{"none", {}, {"", 0.0f, 1.0f, false}},
        JoinCase{"leadingSpaces",
                 {{" Hello", 0.1f}, {" world.", 0.3f}},
                 {"Hello world.", 0.3f, 0.1f, false}},
        JoinCase{"lineBreakAtEnd", {{" One.\n", 0.2f}}, {"One.", 0.2f, 0.2f, false}},
        JoinCase{"threeSegments",
                 {{" a", 0.9f}, {" b", 0.2f}, {" c", 0.7f}},
                 {"a b c", 0.9f, 0.2f, false}},
        JoinCase{"nothingBetween", {{"ab", 0.5f}, {"cd", 0.5f}}, {"abcd", 0.5f, 0.5f, false}},
        JoinCase{"blankSegments", {{" ", 0.65f}, {"\n", 0.61f}}, {"", 0.65f, 0.61f, false}},
        JoinCase{
            "innerBreakKept", {{" one\n", 0.0f}, {"two ", 0.0f}}, {"one\ntwo", 0.0f, 0.0f, false}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WhisperSegmentsTrim, UnicodeWhiteSpaceAtTheEndsGoesInsideStays) {
    const WhisperResult r =
        WhisperSegments::result({{"\u00a0Caf\u00e9", 0.4f}, {" au\u00a0lait\u2028\u3000", 0.3f}});
    EXPECT_EQ(r.text, "Caf\u00e9 au\u00a0lait");
}

}  // namespace
