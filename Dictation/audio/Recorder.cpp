#include "Dictation/audio/Recorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

Recorder::Recorder(std::shared_ptr<AudioInput> engine)
    : engine_(std::move(engine)), clip_(std::make_shared<Clip>()) {}

Recorder::~Recorder() {
    engine_->stop();
}

std::uint32_t Recorder::bufferFrames(double sampleRate) {
    const double frames = std::floor(targetFormat.sampleRate / sampleRate * tapFrames);
    return static_cast<std::uint32_t>(std::clamp(frames, 1.0, double{tapFrames} * 16));
}

void Recorder::start(Lost lost) {
    // A capture still running (start without stop) ends before the clip is emptied.
    engine_->stop();
    {
        std::lock_guard guard(clip_->lock);
        clip_->samples.clear();
    }
    const AudioFormat hardware = engine_->inputFormat();
    if (!(hardware.sampleRate > 0) || hardware.channels == 0) {
        throw AudioError("no microphone input");
    }
    std::weak_ptr<Clip> weak = clip_;
    try {
        engine_->start(
            targetFormat, bufferFrames(hardware.sampleRate),
            [weak](std::span<const float> samples) { append(weak, samples); }, std::move(lost));
    } catch (...) {
        engine_->stop();
        throw;
    }
}

std::vector<float> Recorder::stop() {
    engine_->stop();
    std::lock_guard guard(clip_->lock);
    return std::exchange(clip_->samples, {});
}

std::vector<float> Recorder::tail(std::size_t count) const {
    std::lock_guard guard(clip_->lock);
    const auto& samples = clip_->samples;
    const std::size_t n = std::min(count, samples.size());
    return {samples.end() - static_cast<std::ptrdiff_t>(n), samples.end()};
}

void Recorder::append(const std::weak_ptr<Clip>& clip, std::span<const float> samples) {
    const auto owner = clip.lock();
    if (!owner || samples.empty()) {
        return;
    }
    std::lock_guard guard(owner->lock);
    owner->samples.insert(owner->samples.end(), samples.begin(), samples.end());
}
