#include "Dictation/speech/WhisperAudio.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(WhisperAudio, FiniteClipsAreUsedAsTheyAre) {
    EXPECT_FALSE(WhisperAudio::repaired({}));
    EXPECT_FALSE(WhisperAudio::repaired({0.0f, -1.0f, 1.0f, 0.25f, 3.0f}));
}

TEST(WhisperAudio, NaNBecomesSilenceAndInfinitiesFullScale) {
    const auto repaired = WhisperAudio::repaired({0.5f, nan, inf, -inf, -0.25f});
    ASSERT_TRUE(repaired);
    EXPECT_EQ(*repaired, (std::vector<float>{0.5f, 0.0f, 1.0f, -1.0f, -0.25f}));
}

}  // namespace
