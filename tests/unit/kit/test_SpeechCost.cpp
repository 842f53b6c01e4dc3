#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "DictationKit/SpeechCost.h"

namespace {

using nlohmann::json;

TEST(SpeechCost, SecondsOfWorkPerSecondOfAudio) {
    struct Case {
        std::int64_t tookMs;
        double audioSeconds;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {1500, 5.0, 0.3}, {5000, 5.0, 1.0}, {35000, 5.0, 7.0},
        {0, 2.0, 0.0},    {250, 0.5, 0.5},  {1000, 0.0, {}},
        {1000, -1.0, {}}, {-1, 5.0, {}},    {1000, std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Case& c : cases) {
        const auto cost = SpeechCost::perSecond(c.tookMs, c.audioSeconds);
        ASSERT_EQ(cost.has_value(), c.expected.has_value())
            << c.tookMs << " ms, " << c.audioSeconds;
        if (cost) {
            EXPECT_DOUBLE_EQ(*cost, *c.expected) << c.tookMs << " ms, " << c.audioSeconds;
        }
    }
}

TEST(SpeechCost, RecordingKeepsTheOtherModelsAndReplacesThisOne) {
    const json before = {{"a.bin", 0.5}, {"b.bin", 2.0}};
    EXPECT_EQ(SpeechCost::recorded(before, "a.bin", 0.25), (json{{"a.bin", 0.25}, {"b.bin", 2.0}}));
    EXPECT_EQ(SpeechCost::recorded(before, "c.bin", 1.0),
              (json{{"a.bin", 0.5}, {"b.bin", 2.0}, {"c.bin", 1.0}}));
    // Nothing stored yet, or something that is no map: a fresh map.
    for (const std::optional<json>& stored :
         {std::optional<json>{}, std::optional<json>{json("text")}, std::optional<json>{json(3)},
          std::optional<json>{json::array({1, 2})}}) {
        EXPECT_EQ(SpeechCost::recorded(stored, "a.bin", 0.3), (json{{"a.bin", 0.3}}));
    }
}

TEST(SpeechCost, OnlyANumberOfZeroOrMoreIsACost) {
    const json costs = {{"a.bin", 0.3},     {"b.bin", "0.3"}, {"c.bin", -1.0},
                        {"d.bin", nullptr}, {"e.bin", 2},     {"f.bin", json::object()},
                        {"g.bin", 0}};
    struct Case {
        std::string id;
        std::optional<double> expected;
    };
    for (const Case& c :
         {Case{"a.bin", 0.3}, Case{"b.bin", {}}, Case{"c.bin", {}}, Case{"d.bin", {}},
          Case{"e.bin", 2.0}, Case{"f.bin", {}}, Case{"g.bin", 0.0}, Case{"missing.bin", {}}}) {
        EXPECT_EQ(SpeechCost::of(costs, c.id), c.expected) << c.id;
    }
    EXPECT_EQ(SpeechCost::of(std::nullopt, "a.bin"), std::nullopt);
    EXPECT_EQ(SpeechCost::of(json::array({0.3}), "a.bin"), std::nullopt);
    EXPECT_EQ(SpeechCost::of(json("a.bin"), "a.bin"), std::nullopt);
}

TEST(SpeechCost, Label) {
    const std::pair<double, std::string> cases[] = {
        {0.3, "0.3 s per second of speech"},    {0.25, "0.2 s per second of speech"},
        {1.0, "1.0 s per second of speech"},    {7.04, "7.0 s per second of speech"},
        {12.36, "12.4 s per second of speech"}, {0.05, "0.05 s per second of speech"},
        {0.0, "0.00 s per second of speech"},   {0.096, "0.1 s per second of speech"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(SpeechCost::label(seconds), text) << seconds;
    }
}

}  // namespace
