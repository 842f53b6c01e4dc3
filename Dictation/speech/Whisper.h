#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/speech/Transcriber.h"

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

    // Nothing when the file is not a complete whisper.cpp model or whisper.cpp refuses it.
    static std::shared_ptr<Whisper> load(const std::filesystem::path& path);
    Whisper(Key, whisper_context* context);

    ~Whisper() override;
    Whisper(const Whisper&) = delete;
    Whisper& operator=(const Whisper&) = delete;

    Result transcribe(const std::vector<float>& samples, const std::string& language,
                      const std::shared_ptr<AbortFlag>& abort) override;

    // Threads of one run: the active cores minus 2, at least 1 and at most 8.
    static int threadCount(int activeCores);
    // The processor cores this process may run on.
    static int activeCores();

  private:
    struct Free {
        void operator()(whisper_context* context) const;
    };

    std::unique_ptr<whisper_context, Free> context_;
};

// Loads `Whisper` models for the controller.
class WhisperLoader final : public TranscriberLoader {
  public:
    std::shared_ptr<Transcriber> load(const std::filesystem::path& path) override {
        return Whisper::load(path);
    }
};
