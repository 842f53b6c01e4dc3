#include "Dictation/speech/Whisper.h"

#include <whisper.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "Dictation/base/Log.h"
#include "Dictation/speech/WhisperAudio.h"
#include "Dictation/speech/WhisperLog.h"
#include "Dictation/speech/WhisperModelFile.h"
#include "Dictation/speech/WhisperParams.h"
#include "Dictation/speech/WhisperSegments.h"
#include "DictationKit/VocabularyPrompt.h"

namespace {

// A context for the model at `path` on GPU device `gpu` (none: the CPU); null when whisper.cpp
// refuses the model or cannot place it on the device.
whisper_context* open(const std::filesystem::path& path, std::optional<int> gpu) {
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = gpu.has_value();
    params.gpu_device = gpu.value_or(0);
    params.flash_attn = true;
    return whisper_init_from_file_with_params(path.c_str(), params);
}

// A run that failed or was stopped: empty, treated as "nothing heard" by the controller.
WhisperResult failed(bool aborted) {
    return {"", 1.0f, 1.0f, aborted};
}

}  // namespace

std::shared_ptr<Whisper> Whisper::load(const std::filesystem::path& path,
                                       const SpeechDevices& devices) {
    WhisperLog::silence();
    const auto bytes = WhisperModelFile::tensorBytes(path);
    if (!bytes) {
        return nullptr;
    }
    SpeechDeviceChoice::Choice choice = devices.choice();
    bool fellBack = false;
    if (choice.gpu) {
        whisper_context* context =
            SpeechDevices::holds(*choice.gpu, *bytes) ? open(path, choice.gpu) : nullptr;
        if (context != nullptr) {
            log(SpeechDeviceChoice::deviceLine(choice, devices.threads));
            return std::make_shared<Whisper>(Key{}, context, devices.threads);
        }
        choice = SpeechDeviceChoice::chosen(devices.found, devices.override,
                                            SpeechDeviceChoice::Load::failed);
        fellBack = true;
    }
    whisper_context* context = open(path, std::nullopt);
    if (context == nullptr) {
        return nullptr;
    }
    if (const auto reason = SpeechDeviceChoice::reasonLine(choice); fellBack && reason) {
        log(*reason);
    }
    log(SpeechDeviceChoice::deviceLine(choice, devices.threads));
    return std::make_shared<Whisper>(Key{}, context, devices.threads);
}

Whisper::Whisper(Key, whisper_context* context, SpeechThreads::Counts threads)
    : context_(context), threads_(threads) {}

Whisper::~Whisper() = default;

void Whisper::Free::operator()(whisper_context* context) const {
    whisper_free(context);
}

Whisper::Result Whisper::transcribe(const std::vector<float>& samples, const std::string& language,
                                    const std::shared_ptr<AbortFlag>& abort) {
    return run(samples, language, abort.get(), abort != nullptr);
}

Whisper::Result Whisper::transcribeFinal(const std::vector<float>& samples,
                                         const std::string& language,
                                         const std::shared_ptr<AbortFlag>& stop) {
    return run(samples, language, stop.get(), false);
}

Whisper::Result Whisper::run(const std::vector<float>& samples, const std::string& language,
                             const AbortFlag* flag, bool preview) {
    // An empty clip would make whisper.cpp run on the features left from the previous clip.
    if (samples.empty()) {
        return WhisperSegments::result({});
    }
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return failed(flag != nullptr && flag->value());
    }
    const auto repaired = WhisperAudio::repaired(samples);
    const std::vector<float>& audio = repaired ? *repaired : samples;

    std::optional<AbortWatch> watch;
    if (flag != nullptr) {
        watch.emplace(*flag);
    }
    const whisper_full_params params =
        WhisperParams::forRun(language.c_str(), threads_, prompt_, audio.size(),
                              preview ? WhisperParams::Run::preview : WhisperParams::Run::final,
                              watch ? &*watch : nullptr);
    const int rc =
        whisper_full(context_.get(), params, audio.data(), static_cast<int>(audio.size()));
    if (rc != 0 || (watch && watch->refused)) {
        return failed(flag != nullptr && flag->value());
    }
    std::vector<WhisperSegment> segments;
    const int count = whisper_full_n_segments(context_.get());
    for (int i = 0; i < count; ++i) {
        const char* text = whisper_full_get_segment_text(context_.get(), i);
        segments.push_back({text != nullptr ? text : "",
                            whisper_full_get_segment_no_speech_prob(context_.get(), i)});
    }
    return WhisperSegments::result(segments);
}

std::size_t Whisper::setVocabulary(const std::vector<std::string>& terms) {
    const VocabularyPrompt::Prompt chosen = VocabularyPrompt::choose(
        terms, [this](const std::string& text) { return tokenCount(text); }, promptBudget());
    prompt_ = chosen.text;
    if (chosen.kept + chosen.leftOut > 0) {
        log("vocabulary: " + std::to_string(chosen.kept) + " terms in the prompt (" +
            std::to_string(tokenCount(prompt_)) + " of " + std::to_string(promptBudget()) +
            " tokens), " + std::to_string(chosen.leftOut) + " left out");
    }
    return chosen.leftOut;
}

std::int64_t Whisper::tokenCount(const std::string& text) const {
    if (text.empty()) {
        return 0;
    }
    // The tokenizer is byte-level: no text makes more tokens than it has bytes.
    std::vector<whisper_token> tokens(text.size());
    const int count = whisper_tokenize(context_.get(), text.c_str(), tokens.data(),
                                       static_cast<int>(tokens.size()));
    return count < 0 ? -static_cast<std::int64_t>(count) : count;
}

std::int64_t Whisper::promptBudget() const {
    return whisper_n_text_ctx(context_.get()) / 2 - 1;
}
