#include "Dictation/preview/LivePreviewController.h"

#include <cmath>
#include <utility>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/speech/AbortFlag.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/PreviewAudio.h"

namespace {

const std::int64_t intervalMs = std::llround(PreviewAudio::interval * 1000);
const auto tailSamples = static_cast<std::size_t>(PreviewAudio::tailSeconds * 16000);

}  // namespace

std::shared_ptr<LivePreviewController> LivePreviewController::create(
    MainQueue& main, PreferenceStore& prefs, std::unique_ptr<PreviewBubble> bubble) {
    return std::make_shared<LivePreviewController>(Key{}, main, prefs, std::move(bubble));
}

LivePreviewController::LivePreviewController(Key, MainQueue& main, PreferenceStore& prefs,
                                             std::unique_ptr<PreviewBubble> bubble)
    : main_(main), prefs_(prefs), bubble_(std::move(bubble)) {}

LivePreviewController::~LivePreviewController() {
    stop();
}

void LivePreviewController::start(std::shared_ptr<Transcriber> whisper, TaskQueue& whisperQueue,
                                  TailProvider tail) {
    stop();
    runs_ = 0;
    skipped_ = 0;
    display_ = PreviewDisplay{};
    if (!prefs_.boolean(PrefKey::livePreview)) {
        return;
    }
    whisper_ = std::move(whisper);
    whisperQueue_ = &whisperQueue;
    tail_ = std::move(tail);
    gate_.begin();
    pendingShow_ = main_.after(listeningDelayMs, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->pendingShow_.reset();
            self->bubble_->show(PreviewDisplay::listening);
        }
    });
    scheduleTick();
}

void LivePreviewController::stop() {
    if (pendingShow_) {
        pendingShow_->cancel();
        pendingShow_.reset();
    }
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    gate_.end();
    if (abort_) {
        abort_->raise();
        abort_.reset();
    }
}

// A repeating timer on the main queue: each tick schedules the next one. The Qt main queue's
// timers also fire inside a menu's event loop.
void LivePreviewController::scheduleTick() {
    timer_ = main_.after(intervalMs, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->scheduleTick();
            self->tick();
        }
    });
}

void LivePreviewController::tick() {
    const auto generation = gate_.tick(prefs_.boolean(PrefKey::livePreview));
    if (!generation) {
        ++skipped_;
        return;
    }
    std::vector<float> samples = tail_ ? tail_(tailSamples) : std::vector<float>{};
    if (!PreviewAudio::shouldTranscribe(samples, sampleRate)) {
        gate_.runDone();
        return;
    }
    abort_ = std::make_shared<AbortFlag>();
    ++runs_;
    const double audioSeconds = static_cast<double>(samples.size()) / sampleRate;
    whisperQueue_->async([weak = weak_from_this(), &main = main_, whisper = whisper_,
                          abort = abort_, samples = std::move(samples), gen = *generation,
                          audioSeconds] {
        WhisperResult result = whisper->transcribe(samples, "en", abort);
        main.async([weak, gen, audioSeconds, result = std::move(result)] {
            if (auto self = weak.lock()) {
                self->runDone(gen, result, audioSeconds);
            }
        });
    });
}

void LivePreviewController::runDone(std::int64_t generation, const WhisperResult& result,
                                    double audioSeconds) {
    gate_.runDone();
    if (!gate_.shows(generation) || result.aborted) {
        return;
    }
    if (auto text = display_.update(result.text, result.minNoSpeech, audioSeconds)) {
        bubble_->show(*text);
    }
}
