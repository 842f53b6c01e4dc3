#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/speech/AbortFlag.h"

// A transcript with how sure the model is that there was no speech (`Whisper::Result`).
struct WhisperResult {
    // All segment texts joined in order, trimmed of white space and line breaks at both ends.
    std::string text;
    // The highest no-speech probability of any segment; 0 when there are no segments.
    float noSpeech = 0.0f;
    // The lowest no-speech probability of any segment; 1.0 when there are no segments.
    float minNoSpeech = 1.0f;
    // The run failed and the abort flag was raised at that time.
    bool aborted = false;

    bool operator==(const WhisperResult&) const = default;
};

// What the controller and the live preview transcribe with: one loaded speech model.
// Calls are made on the serial "whisper" queue only, never two at once.
class Transcriber {
  public:
    virtual ~Transcriber() = default;
    // Blocks the calling queue for the whole run. `samples` are 16 kHz mono; `abort` is given
    // by preview runs only (reduced context and token budget, stops early once raised).
    virtual WhisperResult transcribe(const std::vector<float>& samples, const std::string& language,
                                     const std::shared_ptr<AbortFlag>& abort) = 0;
    // The words the following runs, final and preview, are told to expect: a sentence that
    // lists `terms` from the first, cut to what the model's prompt holds. Answers how many terms
    // were left out. Empty `terms`: runs without a prompt.
    virtual std::size_t setVocabulary(const std::vector<std::string>& terms) = 0;
    // A final run (full context and budget, the final transcription's threads) that ends early
    // once `stop` is raised: the result is then empty and `aborted`.
    virtual WhisperResult transcribeFinal(const std::vector<float>& samples,
                                          const std::string& language,
                                          const std::shared_ptr<AbortFlag>& stop) = 0;
};

// Loads a model file into a transcriber; nothing when the file cannot be loaded.
class TranscriberLoader {
  public:
    virtual ~TranscriberLoader() = default;
    virtual std::shared_ptr<Transcriber> load(const std::filesystem::path& path) = 0;
};
