#pragma once

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "Dictation/audio/AudioError.h"
#include "Dictation/audio/AudioRecorder.h"

// A recorder double for the controller's tests: the test decides whether start fails and what
// the microphone "heard" (feed), and reads back how it was driven.
class FakeRecorder : public AudioRecorder {
  public:
    void start(Lost lost) override {
        std::lock_guard guard(mutex_);
        ++starts_;
        clip_.clear();
        if (startError_) {
            std::rethrow_exception(startError_);
        }
        recording_ = true;
        lost_ = std::move(lost);
    }

    // Hands the clip over, like the real recorder: a second stop returns nothing.
    std::vector<float> stop() override {
        std::lock_guard guard(mutex_);
        ++stops_;
        recording_ = false;
        lost_ = nullptr;
        return std::exchange(clip_, {});
    }

    std::vector<float> tail(std::size_t count) const override {
        std::lock_guard guard(mutex_);
        const std::size_t n = std::min(count, clip_.size());
        return {clip_.end() - static_cast<std::ptrdiff_t>(n), clip_.end()};
    }

    // Appends samples as the microphone would while recording (ignored when not recording).
    void feed(const std::vector<float>& samples) {
        std::lock_guard guard(mutex_);
        if (recording_) {
            clip_.insert(clip_.end(), samples.begin(), samples.end());
        }
    }
    // The microphone goes away: the capture ends and the recorder tells its owner, as the audio
    // thread does (the clip so far stays for stop). False when nothing records.
    bool disconnect() {
        Lost lost;
        {
            std::lock_guard guard(mutex_);
            if (!recording_) {
                return false;
            }
            recording_ = false;
            lost = std::exchange(lost_, nullptr);
        }
        if (lost) {
            lost();
        }
        return true;
    }
    // Appends `seconds` of a constant value at 16 kHz.
    void feed(double seconds, float value) {
        feed(std::vector<float>(static_cast<std::size_t>(seconds * 16000), value));
    }

    // The next starts throw `error` (e.g. AudioError("no microphone input")); null: they succeed.
    template <typename E>
    void failStart(const E& error) {
        std::lock_guard guard(mutex_);
        startError_ = std::make_exception_ptr(error);
    }
    void succeedStart() {
        std::lock_guard guard(mutex_);
        startError_ = nullptr;
    }

    bool isRecording() const {
        std::lock_guard guard(mutex_);
        return recording_;
    }
    int starts() const {
        std::lock_guard guard(mutex_);
        return starts_;
    }
    int stops() const {
        std::lock_guard guard(mutex_);
        return stops_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<float> clip_;
    std::exception_ptr startError_;
    Lost lost_;
    bool recording_ = false;
    int starts_ = 0;
    int stops_ = 0;
};
