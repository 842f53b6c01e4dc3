#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/platform/AudioInput.h"

// An audio input driven by the test: `deliver` plays the input's thread. Like a real input, a
// buffer is never delivered after stop() has returned.
class FakeAudioInput : public AudioInput {
  public:
    AudioFormat inputFormat() override {
        std::lock_guard guard(mutex_);
        return hardware_;
    }

    void start(const AudioFormat& format, std::uint32_t framesPerBuffer, Sink sink,
               Lost lost) override {
        std::lock_guard guard(mutex_);
        ++starts_;
        if (startError_) {
            throw AudioInputError(*startError_);
        }
        format_ = format;
        framesPerBuffer_ = framesPerBuffer;
        sink_ = sink;
        lastSink_ = std::move(sink);
        lost_ = std::move(lost);
    }

    void stop() override {
        std::lock_guard guard(mutex_);
        ++stops_;
        sink_ = nullptr;
        lost_ = nullptr;
    }

    // The source goes away mid-capture, as the input's thread reports it: `lost` is told once and
    // no buffer is delivered after it. False when no capture runs.
    bool loseSource() {
        std::lock_guard guard(mutex_);
        if (!sink_) {
            return false;
        }
        sink_ = nullptr;
        if (const Lost lost = std::exchange(lost_, nullptr)) {
            lost();
        }
        return true;
    }

    // Hands one buffer to the running capture, as the input's thread does; false when none runs.
    bool deliver(std::span<const float> samples) {
        std::lock_guard guard(mutex_);
        if (!sink_) {
            return false;
        }
        sink_(samples);
        return true;
    }
    bool deliver(const std::vector<float>& samples) { return deliver(std::span(samples)); }

    void setHardware(AudioFormat format) {
        std::lock_guard guard(mutex_);
        hardware_ = format;
    }
    // The next starts throw AudioInputError with this text (nullopt: they succeed).
    void setStartError(std::optional<std::string> error) {
        std::lock_guard guard(mutex_);
        startError_ = std::move(error);
    }

    bool capturing() const {
        std::lock_guard guard(mutex_);
        return static_cast<bool>(sink_);
    }
    int starts() const {
        std::lock_guard guard(mutex_);
        return starts_;
    }
    int stops() const {
        std::lock_guard guard(mutex_);
        return stops_;
    }
    AudioFormat format() const {
        std::lock_guard guard(mutex_);
        return format_;
    }
    std::uint32_t framesPerBuffer() const {
        std::lock_guard guard(mutex_);
        return framesPerBuffer_;
    }
    // The sink of the last start, kept even after stop: lets a test call a stale sink.
    Sink lastSink() const {
        std::lock_guard guard(mutex_);
        return lastSink_;
    }

  private:
    mutable std::mutex mutex_;
    AudioFormat hardware_{48000, 2};
    std::optional<std::string> startError_;
    AudioFormat format_;
    std::uint32_t framesPerBuffer_ = 0;
    Sink sink_;
    Sink lastSink_;
    Lost lost_;
    int starts_ = 0;
    int stops_ = 0;
};
