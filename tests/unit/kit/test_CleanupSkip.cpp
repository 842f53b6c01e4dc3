#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DictationKit/CleanupSkip.h"

TEST(CleanupSkip, DisplayTexts) {
    const std::vector<std::pair<CleanupSkip, std::string>> cases = {
        {CleanupSkip::notRun("text too long for on-device"), "text too long for on-device"},
        {CleanupSkip::failed, "the engine returned an error"},
        {CleanupSkip::timeout, "took longer than 3 s"},
        {CleanupSkip::refused, "the model declined this text"},
        {CleanupSkip::truncated, "the reply was cut off"},
        {CleanupSkip::rejected, "the reply changed the content"},
    };
    for (const auto& [skip, text] : cases) {
        EXPECT_EQ(skip.text(), text);
    }
}

TEST(CleanupSkip, EqualWhenSameCaseAndForNotRunSameReason) {
    EXPECT_EQ(CleanupSkip::notRun("a"), CleanupSkip::notRun("a"));
    EXPECT_NE(CleanupSkip::notRun("a"), CleanupSkip::notRun("b"));
    EXPECT_NE(CleanupSkip::notRun(""), CleanupSkip::failed);
    EXPECT_EQ(CleanupSkip::timeout, CleanupSkip::timeout);
    EXPECT_NE(CleanupSkip::timeout, CleanupSkip::failed);
    EXPECT_NE(CleanupSkip::refused, CleanupSkip::rejected);
    // A stray reason on a case without payload does not make it differ.
    EXPECT_EQ((CleanupSkip{CleanupSkip::Kind::truncated, "x"}), CleanupSkip::truncated);
}
