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

// The callbacks of a preview run read the flag and remember a refused encoder; the abort alone
// changes neither context, token budget nor temperature fallback.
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

namespace {

// The vocabulary prompt goes to whisper.cpp as the initial prompt of final and preview runs
// alike; without one the library's default (no prompt) stays.
TEST(WhisperParams, FinalAndPreviewRunsCarryThePrompt) {
    const std::string prompt = " Vocabulary: Talvex, Kubernetes, Nguy\u1ec5n.";
    const SpeechThreads::Counts counts{4, 2};
    AbortFlag flag;
    AbortWatch watch(flag);

    const whisper_full_params final =
        WhisperParams::forRun("en", counts, prompt, 16000, WhisperParams::Run::final, nullptr);
    EXPECT_EQ(final.initial_prompt, prompt.c_str()) << "the text itself, not a copy";
    EXPECT_EQ(final.prompt_tokens, nullptr);
    EXPECT_EQ(final.prompt_n_tokens, 0);
    EXPECT_FALSE(final.carry_initial_prompt);
    EXPECT_TRUE(final.no_context) << "no text of an earlier run joins the prompt";
    EXPECT_EQ(final.n_threads, 4);
    EXPECT_EQ(final.abort_callback, nullptr);

    const whisper_full_params preview =
        WhisperParams::forRun("en", counts, prompt, 16000, WhisperParams::Run::preview, &watch);
    EXPECT_STREQ(preview.initial_prompt, prompt.c_str());
    EXPECT_EQ(preview.n_threads, 2);
    EXPECT_NE(preview.abort_callback, nullptr);
    EXPECT_EQ(preview.audio_ctx, WhisperParams::previewLimits(16000).audioCtx);

    const std::string none;
    const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(defaults.initial_prompt, nullptr);
    for (const WhisperParams::Run run : {WhisperParams::Run::final, WhisperParams::Run::preview}) {
        EXPECT_EQ(WhisperParams::forRun("en", counts, none, 16000, run, &watch).initial_prompt,
                  nullptr);
    }
}

}  // namespace

namespace {

// A final run the user can cancel is asked before each window's encoder only: no abort callback,
// which would keep its matrix products from the faster kernels. A preview run is asked inside the
// operations too.
TEST(WhisperParams, ACancellableFinalRunIsAskedBeforeEachEncoderOnly) {
    const SpeechThreads::Counts counts{4, 2};
    AbortFlag flag;
    AbortWatch watch(flag);
    const std::string none;

    const whisper_full_params final =
        WhisperParams::forRun("en", counts, none, 16000, WhisperParams::Run::final, &watch);
    EXPECT_EQ(final.abort_callback, nullptr);
    ASSERT_NE(final.encoder_begin_callback, nullptr);
    EXPECT_EQ(final.n_threads, 4);
    const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(final.audio_ctx, defaults.audio_ctx);
    EXPECT_TRUE(
        final.encoder_begin_callback(nullptr, nullptr, final.encoder_begin_callback_user_data));
    flag.raise();
    EXPECT_FALSE(
        final.encoder_begin_callback(nullptr, nullptr, final.encoder_begin_callback_user_data));
    EXPECT_TRUE(watch.refused);

    const whisper_full_params preview =
        WhisperParams::forRun("en", counts, none, 16000, WhisperParams::Run::preview, &watch);
    EXPECT_NE(preview.abort_callback, nullptr);
    EXPECT_NE(preview.encoder_begin_callback, nullptr);
}

}  // namespace
