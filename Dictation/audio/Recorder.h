#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "Dictation/audio/AudioError.h"
#include "Dictation/audio/AudioRecorder.h"
#include "Dictation/platform/AudioInput.h"

// Records the default microphone as one clip of 16 kHz mono float samples. The input's thread
// appends each buffer under the lock; start, stop and tail run on other threads. The clip is
// held once: stop moves it out.
class Recorder final : public AudioRecorder {
  public:
    // The format of every clip: 32-bit float, 16 kHz, one channel.
    static constexpr AudioFormat targetFormat{16000, 1};
    // Frames of one hardware buffer; the capture asks for buffers of the same duration.
    static constexpr std::uint32_t tapFrames = 4096;

    explicit Recorder(std::shared_ptr<AudioInput> engine);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Throws AudioError "no microphone input" when there is no input; errors of the input
    // itself are passed on unchanged. A failed start leaves an empty clip.
    void start(Lost lost) override;
    std::vector<float> stop() override;
    std::vector<float> tail(std::size_t count) const override;

    // Frames at the target rate that last as long as `tapFrames` at `sampleRate`.
    static std::uint32_t bufferFrames(double sampleRate);

  private:
    struct Clip {
        std::mutex lock;
        std::vector<float> samples;
    };
    static void append(const std::weak_ptr<Clip>& clip, std::span<const float> samples);

    std::shared_ptr<AudioInput> engine_;
    std::shared_ptr<Clip> clip_;
};
