#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DictationKit/Silence.h"

namespace {

std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

}  // namespace

TEST(Silence, RmsOfTypicalClips) {
    EXPECT_EQ(Silence::rms({}), 0.0f);
    EXPECT_FLOAT_EQ(Silence::rms(constant(8000, 0.005f)), 0.005f);
    EXPECT_FLOAT_EQ(Silence::rms(constant(10, -0.5f)), 0.5f);
    // A full-scale square wave: every sample squares to 1.
    std::vector<float> square;
    for (int i = 0; i < 1000; ++i) {
        square.push_back(i % 2 == 0 ? 1.0f : -1.0f);
    }
    EXPECT_FLOAT_EQ(Silence::rms(square), 1.0f);
    // Mean of the squares of {0.3, 0.4}: (0.09 + 0.16) / 2 = 0.125.
    EXPECT_FLOAT_EQ(Silence::rms(std::vector<float>{0.3f, 0.4f}), 0.35355339f);
}

TEST(Silence, ShouldDropAudioByLengthThenLoudness) {
    const struct {
        std::string name;
        std::size_t count;
        float value;
        bool drop;
    } cases[] = {
        {"empty", 0, 0.5f, true},
        {"0.2999 s of loud audio is too short", 4799, 0.5f, true},
        {"0.3 s is judged by loudness only", 4800, 0.5f, false},
        {"0.3 s but quiet", 4800, 0.003f, true},
        {"0.5 s at 0.005 is transcribed", 8000, 0.005f, false},
        {"0.5 s at 0.003 is dropped", 8000, 0.003f, true},
        {"0.5 s of digital silence", 8000, 0.0f, true},
        {"exactly at the loudness floor", 8000, Silence::minRMS, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Silence::shouldDropAudio(constant(c.count, c.value), 16000), c.drop) << c.name;
    }
}

TEST(Silence, LengthRuleFollowsTheSampleRate) {
    EXPECT_TRUE(Silence::shouldDropAudio(constant(14399, 0.5f), 48000));
    EXPECT_FALSE(Silence::shouldDropAudio(constant(14400, 0.5f), 48000));
}

TEST(Silence, VeryLongClipKeepsItsLoudness) {
    // Twenty million samples (about 21 minutes at 16 kHz): more than a float sum can count.
    const std::vector<float> clip = constant(20'000'000, 0.0045f);
    EXPECT_NEAR(Silence::rms(clip), 0.0045f, 1e-6f);
    EXPECT_FALSE(Silence::shouldDropAudio(clip, 16000));
}

TEST(Silence, ShouldDropTextAboveTheNoSpeechThreshold) {
    const struct {
        float minNoSpeech;
        bool drop;
    } cases[] = {{0.0f, false}, {0.59f, false}, {0.6f, false}, {0.61f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Silence::shouldDropText(c.minNoSpeech), c.drop) << c.minNoSpeech;
    }
}
