// Key down, key up and cancel, and the transcription job on the "whisper" queue.
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <utility>

#include "Dictation/audio/AudioRecorder.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/Silence.h"
#include "DictationKit/SpeechCost.h"
#include "DictationKit/Text.h"
#include "DictationKit/Warmth.h"
#include "DictationKit/Weakly.h"
#include "DictationKit/Write.h"

namespace {

constexpr double sampleRate = 16000;
constexpr auto shortestPress = std::chrono::milliseconds(150);

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

double seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The text of the error a recorder start threw.
std::string description(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

void DictationController::startRecording(HotkeyMode newMode) {
    if (busy || isRecording) {
        return;
    }
    if (!whisper) {
        sounds_->beep();
        return;
    }
    switch (permissions_->microphoneStatus()) {
        case MicrophoneStatus::restricted:
        case MicrophoneStatus::denied:
            log("record refused: microphone access denied");
            status = Status{Status::Kind::microphoneDenied};
            windows_->openPermissions();
            return;
        case MicrophoneStatus::notDetermined:
            permissions_->requestMicrophone();
            status = Status{Status::Kind::allowMicrophone};
            return;
        case MicrophoneStatus::authorized:
            break;
    }
    if (newMode == HotkeyMode::write) {
        if (auto refusal = writeRefusal()) {
            log("write mode refused: " + refusalText(*refusal));
            showNotice(refusal->notice());
            if (refusal->kind == WriteRefusal::Kind::notConfirmed) {
                askCloudConfirmation(refusal->provider, ConsentDialog::write);
            }
            return;
        }
    }
    try {
        recorder->start();
    } catch (...) {
        log("record start failed: " + description(std::current_exception()));
        status = Status{Status::Kind::micUnavailable};
        return;
    }
    mode = newMode;
    paster_->prepare();
    playSound(SoundEvent::start);
    pressStart = main_.clock().wallNow();
    isRecording = true;
    if (engine.get() == CleanupEngine::onDevice) {
        const auto last = onDevice_->lastPrewarm();
        if (Warmth::isCold(last ? std::optional(seconds(*last)) : std::nullopt,
                           seconds(main_.clock().wallNow()))) {
            onDevice_->prewarm(std::nullopt);
        }
    }
    status = Status{mode == HotkeyMode::write ? Status::Kind::recordingInstruction
                                              : Status::Kind::recording};
    if (whisper) {
        preview->start(whisper, *whisperQueue,
                       [rec = recorder](std::size_t count) { return rec->tail(count); });
    }
}

void DictationController::cancelRecording() {
    if (!isRecording) {
        return;
    }
    preview->stop();
    bubble().hide();
    recorder->stop();
    isRecording = false;
    log("recording cancelled: another key pressed");
    status = readyStatus();
}

void DictationController::recordSpeechCost(const std::string& model, std::int64_t tookMs,
                                           double audioSeconds) {
    const auto cost = SpeechCost::perSecond(tookMs, audioSeconds);
    if (model.empty() || !cost) {
        return;
    }
    prefs_.setDictionary(PrefKey::modelCosts,
                         SpeechCost::recorded(prefs_.object(PrefKey::modelCosts), model, *cost));
}

void DictationController::stopRecording() {
    if (!isRecording) {
        return;
    }
    preview->stop();
    std::vector<float> samples = recorder->stop();
    isRecording = false;
    pasteTarget = workspace_->frontmostApplication();
    playSound(SoundEvent::stop);
    if (preview->runs() > 0) {
        log("preview runs=" + std::to_string(preview->runs()) +
            " shown=" + std::to_string(preview->shown()) +
            " skipped-busy=" + std::to_string(preview->skipped()));
    }
    if (main_.clock().wallNow() - pressStart < shortestPress) {
        finish({Status::Kind::ready});
        return;
    }
    const double clipSeconds = static_cast<double>(samples.size()) / sampleRate;
    if (Silence::shouldDropAudio(samples, sampleRate)) {
        log(formatted("dropped clip: %.2fs rms=%.4f (min %.1fs, rms %.3f)", clipSeconds,
                      static_cast<double>(Silence::rms(samples)), Silence::minSeconds,
                      static_cast<double>(Silence::minRMS)));
        finish({Status::Kind::tooShortOrQuiet});
        return;
    }
    if (!whisper) {
        bubble().hide();
        return;
    }
    if (mode == HotkeyMode::write) {
        if (prefs_.boolean(PrefKey::livePreview)) {
            bubble().show(std::string(Write::bubbleText));
        }
    } else if (bubble().isVisible()) {
        bubble().show("Cleaning\u2026");
    }
    busy = true;
    status = Status{Status::Kind::transcribing};

    // The job touches no controller field: it takes what it needs by value.
    whisperQueue->async([weak = weak_from_this(), transcriber = whisper, model = whisperModel,
                         &main = main_, samples = std::move(samples), clipSeconds, jobMode = mode] {
        const std::int64_t start = main.nowMs();
        const WhisperResult result = transcriber->transcribe(samples, "en", nullptr);
        const std::int64_t tookMs = main.nowMs() - start;
        log(formatted("transcribe audio=%.2fs took=%dms no_speech=%.2f..%.2f chars=%d", clipSeconds,
                      static_cast<int>(tookMs), static_cast<double>(result.minNoSpeech),
                      static_cast<double>(result.noSpeech),
                      static_cast<int>(Text::length(result.text))));
        const bool dropped = Silence::shouldDropText(result.minNoSpeech);
        if (dropped) {
            log("dropped transcript: whisper says no speech");
        }
        asyncWeakly(main, weak,
                    [text = dropped ? std::string() : result.text, jobMode, model, tookMs,
                     clipSeconds](DictationController& s) {
                        s.recordSpeechCost(model, tookMs, clipSeconds);
                        s.transcribed(text, jobMode);
                    });
    });
}
