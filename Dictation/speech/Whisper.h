#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/speech/SpeechDevices.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/SpeechThreads.h"

struct whisper_context;

// One whisper.cpp context for the life of one loaded model. Every transcription starts from
// scratch; runs are made on the serial "whisper" queue only.
class Whisper final : public Transcriber {
    // Only `load` makes one.
    struct Key {
        explicit Key() = default;
    };

  public:
    using Result = WhisperResult;

    // Nothing when the file is not a complete whisper.cpp model or whisper.cpp refuses it. The
    // model goes on the device `devices` choose; when it does not load there it goes on the CPU
    // and the log says why. Final runs use `threads.transcription` threads, preview runs
    // `threads.preview`; a load that succeeds logs the device (on the CPU, the thread counts).
    static std::shared_ptr<Whisper> load(const std::filesystem::path& path,
                                         const SpeechDevices& devices);
    // On the CPU.
    static std::shared_ptr<Whisper> load(const std::filesystem::path& path,
                                         SpeechThreads::Counts threads) {
        return load(path, SpeechDevices::cpu(threads));
    }
    Whisper(Key, whisper_context* context, SpeechThreads::Counts threads);

    ~Whisper() override;
    Whisper(const Whisper&) = delete;
    Whisper& operator=(const Whisper&) = delete;

    Result transcribe(const std::vector<float>& samples, const std::string& language,
                      const std::shared_ptr<AbortFlag>& abort) override;
    // Builds the prompt with this model's tokenizer within `promptBudget()` and logs how many
    // terms it holds and how many were left out (nothing for no terms).
    std::size_t setVocabulary(const std::vector<std::string>& terms) override;

    // The initial prompt of the following runs (empty: none).
    const std::string& prompt() const { return prompt_; }
    // The tokens this model's tokenizer makes of `text`.
    std::int64_t tokenCount(const std::string& text) const;
    // The most prompt tokens whisper.cpp keeps before the start token (half the text context,
    // less the token that opens the prompt); it drops the first tokens of a longer prompt.
    std::int64_t promptBudget() const;
    Result transcribeFinal(const std::vector<float>& samples, const std::string& language,
                           const std::shared_ptr<AbortFlag>& stop) override;

  private:
    // One run; `flag` (none: a run that cannot be stopped) ends it early once raised.
    Result run(const std::vector<float>& samples, const std::string& language,
               const AbortFlag* flag, bool preview);

    struct Free {
        void operator()(whisper_context* context) const;
    };

    std::unique_ptr<whisper_context, Free> context_;
    SpeechThreads::Counts threads_;
    std::string prompt_;
};

// Loads `Whisper` models for the controller, each on this machine's device.
class WhisperLoader final : public TranscriberLoader {
  public:
    explicit WhisperLoader(SpeechDevices devices) : devices_(std::move(devices)) {}
    explicit WhisperLoader(SpeechThreads::Counts threads)
        : WhisperLoader(SpeechDevices::cpu(threads)) {}

    std::shared_ptr<Transcriber> load(const std::filesystem::path& path) override {
        return Whisper::load(path, devices_);
    }

  private:
    SpeechDevices devices_;
};
