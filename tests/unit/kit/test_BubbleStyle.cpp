#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DictationKit/BubbleStyle.h"

TEST(BubbleStyle, StoredTextsRoundTrip) {
    for (BubbleStyle style : allCases<BubbleStyle>) {
        EXPECT_EQ(fromRaw<BubbleStyle>(rawValue(style)), style);
    }
    EXPECT_EQ(rawValue(BubbleStyle::comic), "comic");
    EXPECT_EQ(rawValue(BubbleStyle::classic), "classic");
    EXPECT_EQ(fromRaw<BubbleStyle>("Classic"), std::nullopt);
    EXPECT_EQ(fromRaw<BubbleStyle>(""), std::nullopt);
}

TEST(BubbleStyle, OnlyClassicSelectsTheClassicLook) {
    const struct {
        std::optional<std::string> stored;
        BubbleStyle style;
    } cases[] = {
        {"classic", BubbleStyle::classic},  {"comic", BubbleStyle::comic},
        {std::nullopt, BubbleStyle::comic}, {"", BubbleStyle::comic},
        {"Classic", BubbleStyle::comic},    {"classic ", BubbleStyle::comic},
        {"dark", BubbleStyle::comic},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bubbleStyle(c.stored), c.style) << c.stored.value_or("<none>");
    }
}
