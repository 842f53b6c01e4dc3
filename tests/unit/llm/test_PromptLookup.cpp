#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dictation/llm/PromptLookup.h"

TEST(PromptLookup, DraftsWhatFollowedTheReplysLastTokensInTheTranscript) {
    using Tokens = std::vector<std::int32_t>;
    struct Case {
        const char* what;
        Tokens source;
        Tokens generated;
        std::size_t limit;
        Tokens draft;
    };
    const Case cases[] = {
        {"one token matches", {1, 2, 3, 4, 5}, {9, 2}, 8, {3, 4, 5}},
        {"the limit cuts the draft", {1, 2, 3, 4, 5}, {2}, 2, {3, 4}},
        {"no limit, no draft", {1, 2, 3, 4, 5}, {2}, 0, {}},
        {"nothing matches", {1, 2, 3}, {7}, 8, {}},
        {"nothing follows the match", {1, 2, 3}, {3}, 8, {}},
        {"empty reply", {1, 2, 3}, {}, 8, {}},
        {"empty transcript", {}, {1}, 8, {}},
        {"the longest n-gram wins", {5, 1, 7, 2, 5, 1, 9, 2, 5, 1}, {2, 5, 1}, 1, {9}},
        {"the latest occurrence of the same length wins", {1, 6, 1, 7, 1}, {1}, 1, {7}},
        {"a shorter match when the longer is absent", {4, 1, 8}, {3, 2, 1}, 8, {8}},
        {"a trigram that ends the transcript is skipped", {1, 2, 3, 0, 2, 3}, {1, 2, 3}, 2, {0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PromptLookup::draft(c.source, c.generated, c.limit), c.draft) << c.what;
    }
}
