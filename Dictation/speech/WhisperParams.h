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

// A preview run: stops when the flag is raised (before the encoder or at the next check),
// with a reduced encoder context and token budget and no temperature fallback.
void addPreview(whisper_full_params& params, const WhisperPreviewLimits& limits, AbortWatch& watch);

// Tells the run to expect the words of `prompt` (whisper.cpp reads it as text that came before
// the transcript); an empty prompt leaves the run without one. `prompt` must outlive the run.
void addPrompt(whisper_full_params& params, const std::string& prompt);

// The parameters of one run on `sampleCount` samples: a final run when `watch` is null, else a
// preview run stopped by the watched flag; both with `prompt`.
whisper_full_params forRun(const char* language, const SpeechThreads::Counts& threads,
                           const std::string& prompt, std::size_t sampleCount, AbortWatch* watch);

}  // namespace WhisperParams
