#pragma once

#include <whisper.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "Dictation/speech/AbortFlag.h"
#include "DictationKit/SpeechThreads.h"

// The encoder context and token budget of a preview run.
struct WhisperPreviewLimits {
    int audioCtx = 0;
    int maxTokens = 0;
};

// What the abort callbacks of one run look at: the flag, and whether the encoder was refused
// (whisper.cpp then ends the run as if it had succeeded, without segments).
struct AbortWatch {
    explicit AbortWatch(const AbortFlag& f) : flag(f) {}
    const AbortFlag& flag;
    std::atomic<bool> refused{false};
};

namespace WhisperParams {

// The limits of a preview run on `sampleCount` samples at 16 kHz (`PreviewAudio`).
WhisperPreviewLimits previewLimits(std::size_t sampleCount);

// The threads of a run: the preview's count for a preview run, else the final transcription's.
int threads(const SpeechThreads::Counts& counts, bool preview);

// Greedy decoding of one independent run: no context from earlier runs, no timestamps, blank
// suppression, no-speech threshold 0.6, nothing printed by whisper.cpp.
whisper_full_params make(const char* language, int nThreads);

// A preview run that stops when the watched flag is raised: before the encoder, and inside the
// graph's operations (which keeps the matrix products to ggml's own loop, where the flag is asked).
void addAbort(whisper_full_params& params, AbortWatch& watch);

// A final run the user can cancel: the flag is asked only before each 30-s window's encoder, so
// the run keeps the faster matrix kernels that a flag asked inside the operations would rule out.
void addEncoderStop(whisper_full_params& params, AbortWatch& watch);

// A preview run: a reduced encoder context and token budget and no temperature fallback.
void addPreview(whisper_full_params& params, const WhisperPreviewLimits& limits);

// Tells the run to expect the words of `prompt` (whisper.cpp reads it as text that came before
// the transcript); an empty prompt leaves the run without one. `prompt` must outlive the run.
void addPrompt(whisper_full_params& params, const std::string& prompt);

enum class Run { final, preview };

// The parameters of one run on `sampleCount` samples, with `prompt`: a preview run is stopped by
// the watched flag inside its operations, a final run with a watch before each window's encoder.
whisper_full_params forRun(const char* language, const SpeechThreads::Counts& threads,
                           const std::string& prompt, std::size_t sampleCount, Run run,
                           AbortWatch* watch);

}  // namespace WhisperParams
