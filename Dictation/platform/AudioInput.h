#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

// A sample format of 32-bit float samples, channels interleaved.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channels = 0;
};

// An error of the audio input itself (the server refused the stream, the connection broke, …).
class AudioInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The default microphone. One capture runs at a time; buffers arrive on the input's own thread.
class AudioInput {
  public:
    // Receives the samples of one buffer (interleaved, in the capture format). Called on the
    // input's thread, never for two buffers at once.
    using Sink = std::function<void(std::span<const float> samples)>;
    // Told once, on the input's thread, when the capture ends by itself: the source went away or
    // failed, or the server did. No buffer follows; stop() is still the owner's to call.
    using Lost = std::function<void()>;

    virtual ~AudioInput() = default;

    // The format of the current default input device. A sample rate of 0 or no channels means
    // there is no input: no server, no device, or a device that reports nothing usable.
    virtual AudioFormat inputFormat() = 0;

    // Starts capturing the default input converted to `format`, in buffers of about
    // `framesPerBuffer` frames; the conversion runs continuously for the whole capture.
    // The capture stays on the source it started on: when that source goes, `lost` is told
    // rather than another source (a speakers' monitor) recorded.
    // Throws AudioInputError when the capture cannot start (nothing is left running then).
    virtual void start(const AudioFormat& format, std::uint32_t framesPerBuffer, Sink sink,
                       Lost lost) = 0;

    // Ends the capture. When it returns, neither `sink` nor `lost` is called again and both have
    // been released.
    // Safe to call when nothing runs.
    virtual void stop() = 0;
};
