// Key down, key up and cancel, the recording's early ends (the length cap, a lost microphone), and
// the transcription job on the "whisper" queue with its cancel.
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
    const std::uint64_t id = ++recordingId_;
    try {
        recorder->start([weak = weak_from_this(), &main = main_, id] {
            asyncWeakly(main, weak, [id](DictationController& s) {
                s.endRecordingEarly(id, "recording stopped: microphone disconnected",
                                    Status::microphoneDisconnectedNotice);
            });
        });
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
    const std::int64_t capMinutes = recordingCapMinutes(prefs_);
    capTimer_ = afterWeakly(
        main_, capMinutes * 60 * 1000, weak_from_this(), [id, capMinutes](DictationController& s) {
            s.endRecordingEarly(
                id, "recording stopped: cap of " + std::to_string(capMinutes) + " min reached",
                Status::recordingCappedNotice(capMinutes));
        });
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

void DictationController::keyDown(HotkeyMode newMode) {
    // In toggle use (the trigger command) the key pressed again while its words are being
    // transcribed stops the transcription; a held key pressed then does nothing, as before.
    const Hotkey& key = newMode == HotkeyMode::write ? *writeHotkey : *hotkey;
    if (transcription_ && key.triggered()) {
        cancelTranscription();
        return;
    }
    startRecording(newMode);
}

void DictationController::cancelCap() {
    if (capTimer_) {
        capTimer_->cancel();
        capTimer_.reset();
    }
}

void DictationController::endRecordingEarly(std::uint64_t id, const std::string& line,
                                            const std::string& text) {
    if (!isRecording || id != recordingId_) {
        return;
    }
    log(line);
    stopRecording();
    showNotice(text);
}

void DictationController::cancelRecording() {
    if (!isRecording) {
        return;
    }
    cancelCap();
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
    cancelCap();
    preview->stop();
    // The clip is moved from here on: it is held once, by the transcription job.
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
    const auto stop = std::make_shared<AbortFlag>();
    transcription_ = Transcription{stop, main_.nowMs()};

    // The job touches no controller field: it takes what it needs by value.
    whisperQueue->async([weak = weak_from_this(), transcriber = whisper, model = whisperModel,
                         &main = main_, samples = std::move(samples), clipSeconds, jobMode = mode,
                         stop] {
        const std::int64_t start = main.nowMs();
        const WhisperResult result = transcriber->transcribeFinal(samples, "en", stop);
        const std::int64_t tookMs = main.nowMs() - start;
        if (result.aborted) {
            log(formatted("transcribe audio=%.2fs took=%dms stopped: cancelled", clipSeconds,
                          static_cast<int>(tookMs)));
            return;
        }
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
                     clipSeconds, stop](DictationController& s) {
                        // Cancelled after the run ended: the attempt ended with the cancel.
                        if (stop->value()) {
                            return;
                        }
                        s.transcription_.reset();
                        s.recordSpeechCost(model, tookMs, clipSeconds);
                        s.transcribed(text, jobMode);
                    });
    });
}

void DictationController::cancelTranscription() {
    if (!transcription_) {
        return;
    }
    const std::int64_t ranMs = main_.nowMs() - transcription_->startMs;
    if (ranMs < cancellableAfterMs) {
        log(formatted("cancel ignored: the transcription ran %dms", static_cast<int>(ranMs)));
        return;
    }
    transcription_->stop->raise();
    transcription_.reset();
    log(formatted("transcription cancelled after %dms", static_cast<int>(ranMs)));
    finish({Status::Kind::ready});
    showNotice(Status::transcriptionCancelledNotice);
}
