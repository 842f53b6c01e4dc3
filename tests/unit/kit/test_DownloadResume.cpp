// The decisions of a resumed model download: where a request starts, what an answer means, the
// cut-off of a body longer than the catalogue says, and the leftovers removed at start.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/DownloadResume.h"

namespace {

using DownloadResume::Answer;
using DownloadResume::ContentRange;

constexpr std::int64_t day = DownloadResume::partialMaxAgeMs;

TEST(DownloadResume, ContentRanges) {
    struct Case {
        std::string text;
        std::optional<ContentRange> range;
    };
    const std::vector<Case> cases{
        {"bytes 100-299/300", ContentRange{100, 299, 300}},
        {"bytes 0-0/1", ContentRange{0, 0, 1}},
        {"bytes 100-299/*", ContentRange{100, 299, std::nullopt}},
        {"bytes 9223372036854775806-9223372036854775806/9223372036854775807",
         ContentRange{9223372036854775806, 9223372036854775806, 9223372036854775807}},
        {"bytes */300", std::nullopt},  // the form of a 416 answer
        {"bytes 100-299", std::nullopt},
        {"bytes 100-/300", std::nullopt},
        {"bytes -299/300", std::nullopt},
        {"bytes 300-299/300", std::nullopt},  // last before first
        {"bytes 100-300/300", std::nullopt},  // last beyond the total
        {"bytes 100-299/299", std::nullopt},
        {"bytes 0100-299/300", std::nullopt},
        {"bytes +100-299/300", std::nullopt},
        {"bytes 100 -299/300", std::nullopt},
        {"bytes 100-299/300 ", std::nullopt},
        {"bytes 100-299/30x", std::nullopt},
        {"bytes 100-299/*/300", std::nullopt},
        {"bytes 9223372036854775808-9223372036854775809/*", std::nullopt},  // too large
        {"items 100-299/300", std::nullopt},
        {"Bytes 100-299/300", std::nullopt},
        {"bytes=100-299/300", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::parseContentRange(c.text), c.range) << c.text;
    }
}

TEST(DownloadResume, WhereTheNextRequestStarts) {
    struct Case {
        std::optional<std::int64_t> partialSize;
        std::int64_t ageMs;
        std::int64_t from;
    };
    const std::vector<Case> cases{
        {std::nullopt, 0, 0},  // no partial file
        {0, 0, 0},             // an empty one
        {1, 0, 1},
        {120'000, 5'000, 120'000},
        {299'999, day - 1, 299'999},
        {120'000, day, 0},  // too old to trust
        {300'000, 0, 0},    // all of it: whatever it holds is fetched again
        {400'000, 0, 0},    // more than the file has
        {-1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::resumeFrom(c.partialSize, c.ageMs, 300'000), c.from)
            << c.partialSize.value_or(-99) << " bytes, " << c.ageMs << " ms old";
    }
}

TEST(DownloadResume, WhatTheServersAnswerMeans) {
    constexpr std::int64_t size = 300'000;
    const Answer fromStart{Answer::Kind::fromStart, false, {}};
    const Answer append{Answer::Kind::append, false, {}};
    const Answer tooLong{Answer::Kind::fail, true,
                         "the download is longer than the expected 300000 bytes; it was cut off"};
    const auto badRange = [](const std::string& range, std::int64_t from) {
        return Answer{Answer::Kind::fail, true,
                      "the server sent the range \"" + range + "\" for a request from byte " +
                          std::to_string(from)};
    };
    struct Case {
        std::string name;
        long status;
        std::int64_t from;
        std::optional<std::string> range;
        std::optional<std::int64_t> length;
        Answer answer;
    };
    const std::vector<Case> cases{
        {"whole file", 200, 0, std::nullopt, size, fromStart},
        {"whole file of unknown length", 200, 0, std::nullopt, std::nullopt, fromStart},
        {"a server without ranges starts over", 200, 1000, std::nullopt, size, fromStart},
        {"a 200 ignores a range header", 200, 1000, "bytes 1000-299999/300000", size, fromStart},
        {"the rest", 206, 1000, "bytes 1000-299999/300000", size - 1000, append},
        {"the rest, total unknown", 206, 1000, "bytes 1000-299999/*", std::nullopt, append},
        {"a part of the rest", 206, 1000, "bytes 1000-1999/300000", 1000, append},
        {"another start", 206, 1000, "bytes 0-299999/300000", size,
         badRange("bytes 0-299999/300000", 1000)},
        {"another total", 206, 1000, "bytes 1000-399999/400000", std::nullopt,
         badRange("bytes 1000-399999/400000", 1000)},
        {"beyond the file", 206, 1000, "bytes 1000-300000/*", std::nullopt,
         badRange("bytes 1000-300000/*", 1000)},
        {"no range", 206, 1000, std::nullopt, size - 1000, badRange("", 1000)},
        {"a range that does not parse", 206, 1000, "bytes 1000-", std::nullopt,
         badRange("bytes 1000-", 1000)},
        {"nothing left to send", 416, 1000, "bytes */300000", std::nullopt,
         Answer{Answer::Kind::fail, true, "HTTP 416"}},
        {"not found", 404, 0, std::nullopt, 9, Answer{Answer::Kind::fail, false, "HTTP 404"}},
        {"busy: the partial file stays", 503, 1000, std::nullopt, std::nullopt,
         Answer{Answer::Kind::fail, false, "HTTP 503"}},
        {"a redirect not followed", 302, 0, std::nullopt, 0,
         Answer{Answer::Kind::fail, false, "HTTP 302"}},
        {"no answer", 0, 0, std::nullopt, std::nullopt,
         Answer{Answer::Kind::fail, false, "HTTP 0"}},
        {"a whole file one byte too long", 200, 0, std::nullopt, size + 1, tooLong},
        {"a whole file too long after a range", 200, 1000, std::nullopt, size + 1, tooLong},
        {"a rest one byte too long", 206, 1000, "bytes 1000-299999/300000", size - 999, tooLong},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::answer(c.status, c.from, c.range, c.length, size), c.answer)
            << c.name;
    }
}

TEST(DownloadResume, ABodyIsCutOffAsSoonAsItPassesTheExpectedSize) {
    struct Case {
        std::int64_t from;
        std::int64_t received;
        bool tooLong;
    };
    const std::vector<Case> cases{
        {0, 0, false},          {0, 299'999, false},   {0, 300'000, false}, {0, 300'001, true},
        {1000, 299'000, false}, {1000, 299'001, true}, {299'999, 1, false}, {299'999, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::tooLong(c.from, c.received, 300'000), c.tooLong)
            << c.from << " + " << c.received;
    }
}

TEST(DownloadResume, LeftoversRemovedAtStart) {
    struct Case {
        std::string name;
        std::int64_t ageMs;
        bool leftover;
    };
    const std::vector<Case> cases{
        {"ggml-base.en.bin.part", day, true},
        {"ggml-base.en.bin.part", 10 * day, true},
        {"ggml-base.en.bin.part", day - 1, false},  // a later try resumes it
        {"ggml-base.en.bin.part", 0, false},
        {".download-Ab12Cd", 0, true},  // an older build's temporary file
        {".download-Ab12Cd", 10 * day, true},
        {"ggml-base.en.bin", 10 * day, false},
        {"ggml-base.en.bin.bad", 10 * day, false},
        {"ggml-base.en.bin.part.bad", 10 * day, false},
        {".part", 10 * day, false},
        {"notes.partial", 10 * day, false},
        {"x.download-1", 10 * day, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::isLeftover(c.name, c.ageMs), c.leftover)
            << c.name << " " << c.ageMs;
    }
}

}  // namespace
