#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DictationKit/PreviewAudio.h"
#include "DictationKit/PreviewGate.h"

namespace {
// `windows` windows of 0.1 s at `rate`, the first `voiced` of them at a level of 0.1, the rest
// silent.
std::vector<float> clip(double rate, int windows, int voiced) {
    const auto window = static_cast<std::size_t>(rate / 10);
    std::vector<float> samples(window * static_cast<std::size_t>(windows), 0.0f);
    for (std::size_t i = 0; i < window * static_cast<std::size_t>(voiced); ++i) {
        samples[i] = (i % 2 == 0) ? 0.1f : -0.1f;
    }
    return samples;
}
}  // namespace

TEST(PreviewAudio, Constants) {
    EXPECT_EQ(PreviewAudio::interval, 0.5);
    EXPECT_EQ(PreviewAudio::tailSeconds, 30.0);
    EXPECT_EQ(PreviewAudio::minSeconds, 1.2);
    EXPECT_EQ(PreviewAudio::windowSeconds, 0.1);
    EXPECT_EQ(PreviewAudio::minVoicedWindows, 4);
    EXPECT_EQ(PreviewAudio::minEncoderFrames, 768);
}

TEST(PreviewAudio, VoicedWindowsCountWholeWindowsAtTheThreshold) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
        int voiced;
    };
    std::vector<float> remainder = clip(16000, 2, 2);
    remainder.insert(remainder.end(), 1599, 0.5f);  // not a whole window
    const std::vector<Case> cases{
        {"empty", {}, 16000, 0},
        {"shorter than a window", std::vector<float>(1599, 0.5f), 16000, 0},
        {"one loud window", std::vector<float>(1600, 0.5f), 16000, 1},
        {"remainder ignored", remainder, 16000, 2},
        {"exactly at 0.004", std::vector<float>(1600, 0.004f), 16000, 1},
        {"just under 0.004", std::vector<float>(1600, 0.00399f), 16000, 0},
        {"negative samples count", std::vector<float>(3200, -0.01f), 16000, 2},
        {"12 windows, 3 voiced", clip(16000, 12, 3), 16000, 3},
        {"48 kHz windows of 4800", clip(48000, 12, 5), 48000, 5},
        {"48 kHz, 4799 loud samples", std::vector<float>(4799, 0.5f), 48000, 0},
        {"rate too small for a window", std::vector<float>(100, 0.5f), 5, 0},
        {"zero rate", std::vector<float>(100, 0.5f), 0, 0},
        {"negative rate", std::vector<float>(100, 0.5f), -16000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewAudio::voicedWindows(c.samples, c.rate), c.voiced) << c.name;
    }
}

TEST(PreviewAudio, ShouldTranscribeNeedsLengthAndFourVoicedWindows) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
        bool run;
    };
    const std::vector<Case> cases{
        {"1.1 s of loud speech", clip(16000, 11, 11), 16000, false},
        {"1.2 s with three voiced windows", clip(16000, 12, 3), 16000, false},
        {"1.2 s with four voiced windows", clip(16000, 12, 4), 16000, true},
        {"48 kHz: 1.2 s with four voiced windows", clip(48000, 12, 4), 48000, true},
        {"48 kHz: 1.1 s of loud speech", clip(48000, 11, 11), 48000, false},
        {"48 kHz audio read as 16 kHz is long enough", clip(48000, 4, 4), 16000, true},
        {"silence", clip(16000, 30, 0), 16000, false},
        {"zero rate", clip(16000, 30, 30), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewAudio::shouldTranscribe(c.samples, c.rate), c.run) << c.name;
    }
}

TEST(PreviewAudio, EncoderFramesAndTokenLimit) {
    struct Case {
        std::int64_t samples;
        double rate;
        int frames;
        int tokens;
    };
    const std::vector<Case> cases{
        {0, 16000, 768, 8},
        {16000, 16000, 768, 8},       // 1 s: 100 frames, 8 tokens
        {19200, 16000, 768, 10},      // 1.2 s: 9.6 tokens rounded up
        {232000, 16000, 775, 116},    // 14.5 s
        {320000, 16000, 1050, 160},   // 20 s
        {464000, 16000, 1500, 224},   // 29 s: 1500 frames, 232 tokens lowered
        {480000, 16000, 1500, 224},   // 30 s
        {57600, 48000, 768, 10},      // 48 kHz, 1.2 s
        {960000, 48000, 1050, 160},   // 48 kHz, 20 s
        {1344000, 48000, 1450, 224},  // 48 kHz, 28 s
        {1339200, 48000, 1445, 224},  // 48 kHz, 27.9 s: 223.2 tokens rounded up
        {1416000, 48000, 1500, 224},  // 48 kHz, 29.5 s
        {24000, 48000, 768, 8},       // 48 kHz, 0.5 s
        {100, 0, 1500, 224},          // no rate: the most
        {0, 0, 768, 8},               // 0 / 0: the least
        {std::numeric_limits<std::int64_t>::max(), 16000, 1500, 224},
        {-16000, 16000, 768, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " at " + std::to_string(c.rate));
        EXPECT_EQ(PreviewAudio::encoderFrames(c.samples, c.rate), c.frames);
        EXPECT_EQ(PreviewAudio::maxTokens(c.samples, c.rate), c.tokens);
    }
}

TEST(PreviewAudio, TailKeepsTheLastThirtySeconds) {
    std::vector<float> samples(1500000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(i);
    }
    const auto at48 = PreviewAudio::tail(samples, 48000);
    ASSERT_EQ(at48.size(), 1440000u);
    EXPECT_EQ(at48.front(), static_cast<float>(60000));
    EXPECT_EQ(at48.back(), samples.back());

    const auto at16 = PreviewAudio::tail(samples, 16000);
    ASSERT_EQ(at16.size(), 480000u);
    EXPECT_EQ(at16.front(), static_cast<float>(1020000));

    const std::vector<float> shortClip(1000, 0.25f);
    EXPECT_EQ(PreviewAudio::tail(shortClip, 16000), shortClip);
    EXPECT_TRUE(PreviewAudio::tail(shortClip, 0).empty());
    EXPECT_TRUE(PreviewAudio::tail({}, 16000).empty());
}

TEST(PreviewGate, OneRunAtATimeAndOnlyTheCurrentRecordingShows) {
    PreviewGate gate;
    EXPECT_EQ(gate, (PreviewGate{0, false, false}));
    EXPECT_EQ(gate.tick(true), std::nullopt);  // not started

    gate.begin();
    EXPECT_EQ(gate.tick(false), std::nullopt);  // preview turned off
    EXPECT_FALSE(gate.busy);
    const auto first = gate.tick(true);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(gate.busy);
    EXPECT_EQ(gate.tick(true), std::nullopt);  // still busy: skipped, not queued
    gate.runDone();
    EXPECT_TRUE(gate.shows(1));

    // A run in flight when the key is released, and a new recording before it comes back.
    EXPECT_EQ(gate.tick(true), 1);
    gate.end();
    EXPECT_FALSE(gate.shows(1));
    gate.begin();
    EXPECT_EQ(gate.generation, 2);
    EXPECT_TRUE(gate.busy);                    // begin leaves busy alone
    EXPECT_EQ(gate.tick(true), std::nullopt);  // the old run is still in flight
    gate.runDone();
    EXPECT_FALSE(gate.shows(1));  // the late result of the first recording is dropped
    EXPECT_EQ(gate.tick(true), 2);
    gate.runDone();
    EXPECT_TRUE(gate.shows(2));
}
