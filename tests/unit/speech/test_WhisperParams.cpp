#include "Dictation/speech/WhisperParams.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(WhisperParams, PreviewRunsTakeThePreviewThreadsAndFinalRunsTheOthers) {
    const SpeechThreads::Counts counts{4, 2};
    EXPECT_EQ(WhisperParams::threads(counts, false), 4);
    EXPECT_EQ(WhisperParams::threads(counts, true), 2);
    EXPECT_EQ(WhisperParams::make("en", WhisperParams::threads({2, 1}, true)).n_threads, 1);
    EXPECT_EQ(WhisperParams::make("en", WhisperParams::threads({2, 1}, false)).n_threads, 2);
}

TEST(WhisperParams, FinalRunsAreGreedyIndependentAndQuiet) {
    const whisper_full_params p = WhisperParams::make("en", 3);
    EXPECT_EQ(p.strategy, WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(p.n_threads, 3);
    EXPECT_FALSE(p.print_special || p.print_progress || p.print_realtime || p.print_timestamps);
    EXPECT_TRUE(p.no_context);
    EXPECT_TRUE(p.no_timestamps);
    EXPECT_TRUE(p.suppress_blank);
    EXPECT_FLOAT_EQ(p.no_speech_thold, 0.6f);
    EXPECT_STREQ(p.language, "en");
    // Without a flag nothing can stop the run and the library's defaults stay.
    const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(p.encoder_begin_callback, nullptr);
    EXPECT_EQ(p.abort_callback, nullptr);
    EXPECT_EQ(p.audio_ctx, defaults.audio_ctx);
    EXPECT_EQ(p.max_tokens, defaults.max_tokens);
    EXPECT_FLOAT_EQ(p.temperature_inc, defaults.temperature_inc);
}

struct PreviewCase {
    double seconds;
    int audioCtx;
    int maxTokens;
};

TEST(WhisperParams, PreviewRunsHaveLimitsFromTheClipLength) {
    for (const auto& c :
         {PreviewCase{1.0, 768, 8}, PreviewCase{20.0, 1050, 160}, PreviewCase{40.0, 1500, 224},
          PreviewCase{0.05, 768, 8}, PreviewCase{14.37, 769, 115}}) {
        const auto count = static_cast<std::size_t>(c.seconds * 16000);
        const WhisperPreviewLimits limits = WhisperParams::previewLimits(count);
        EXPECT_EQ(limits.audioCtx, c.audioCtx) << c.seconds << " s";
        EXPECT_EQ(limits.maxTokens, c.maxTokens) << c.seconds << " s";

        whisper_full_params p = WhisperParams::make("en", 2);
        WhisperParams::addPreview(p, limits);
        EXPECT_EQ(p.audio_ctx, c.audioCtx);
        EXPECT_EQ(p.max_tokens, c.maxTokens);
        EXPECT_FLOAT_EQ(p.temperature_inc, 0.0f);
    }
}

// The same callbacks stop a preview run and a final run the user cancelled; a final run keeps
// the library's context, token budget and temperature fallback.
TEST(WhisperParams, CallbacksReadTheFlagAndRememberARefusedEncoder) {
    whisper_full_params p = WhisperParams::make("en", 2);
    AbortFlag flag;
    AbortWatch watch(flag);
    WhisperParams::addAbort(p, watch);
    const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(p.audio_ctx, defaults.audio_ctx);
    EXPECT_EQ(p.max_tokens, defaults.max_tokens);
    EXPECT_FLOAT_EQ(p.temperature_inc, defaults.temperature_inc);
    ASSERT_NE(p.encoder_begin_callback, nullptr);
    ASSERT_NE(p.abort_callback, nullptr);

    EXPECT_TRUE(p.encoder_begin_callback(nullptr, nullptr, p.encoder_begin_callback_user_data));
    EXPECT_FALSE(p.abort_callback(p.abort_callback_user_data));
    EXPECT_FALSE(watch.refused);

    flag.raise();
    EXPECT_FALSE(p.encoder_begin_callback(nullptr, nullptr, p.encoder_begin_callback_user_data));
    EXPECT_TRUE(p.abort_callback(p.abort_callback_user_data));
    EXPECT_TRUE(watch.refused);
}

}  // namespace
