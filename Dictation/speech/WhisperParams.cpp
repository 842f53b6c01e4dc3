#include "Dictation/speech/WhisperParams.h"

#include <cstdint>

#include "DictationKit/PreviewAudio.h"

namespace WhisperParams {
namespace {

bool encoderBegin(whisper_context*, whisper_state*, void* data) {
    auto* watch = static_cast<AbortWatch*>(data);
    if (watch->flag.value()) {
        watch->refused = true;
        return false;
    }
    return true;
}

bool abortNow(void* data) {
    return static_cast<AbortWatch*>(data)->flag.value();
}

constexpr double sampleRate = 16000.0;

}  // namespace

WhisperPreviewLimits previewLimits(std::size_t sampleCount) {
    const auto count = static_cast<std::int64_t>(sampleCount);
    return {PreviewAudio::encoderFrames(count, sampleRate),
            PreviewAudio::maxTokens(count, sampleRate)};
}

int threads(const SpeechThreads::Counts& counts, bool preview) {
    return preview ? counts.preview : counts.transcription;
}

whisper_full_params make(const char* language, int nThreads) {
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = nThreads;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.no_context = true;
    p.no_timestamps = true;
    p.suppress_blank = true;
    p.no_speech_thold = 0.6f;
    p.language = language;
    return p;
}

void addAbort(whisper_full_params& params, AbortWatch& watch) {
    params.encoder_begin_callback = encoderBegin;
    params.encoder_begin_callback_user_data = &watch;
    params.abort_callback = abortNow;
    params.abort_callback_user_data = &watch;
}

void addEncoderStop(whisper_full_params& params, AbortWatch& watch) {
    params.encoder_begin_callback = encoderBegin;
    params.encoder_begin_callback_user_data = &watch;
}

void addPreview(whisper_full_params& params, const WhisperPreviewLimits& limits) {
    params.audio_ctx = limits.audioCtx;
    params.max_tokens = limits.maxTokens;
    params.temperature_inc = 0.0f;
}

void addPrompt(whisper_full_params& params, const std::string& prompt) {
    params.initial_prompt = prompt.empty() ? nullptr : prompt.c_str();
}

whisper_full_params forRun(const char* language, const SpeechThreads::Counts& threads,
                           const std::string& prompt, std::size_t sampleCount, Run run,
                           AbortWatch* watch) {
    const bool preview = run == Run::preview;
    whisper_full_params params = make(language, WhisperParams::threads(threads, preview));
    if (watch != nullptr) {
        if (preview) {
            addAbort(params, *watch);
        } else {
            addEncoderStop(params, *watch);
        }
    }
    if (preview) {
        addPreview(params, previewLimits(sampleCount));
    }
    addPrompt(params, prompt);
    return params;
}

}  // namespace WhisperParams
