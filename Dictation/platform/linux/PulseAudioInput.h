#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "Dictation/platform/AudioInput.h"

// The default source of the PulseAudio server (PipeWire serves the same protocol). The server
// converts to the asked format; buffers are read on the client library's own thread. The
// connection is made when first needed and made again after the server went away. A capture
// records the source it started on and ends, telling its owner, when that source goes away.
class PulseAudioInput final : public AudioInput {
  public:
    PulseAudioInput();
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    AudioFormat inputFormat() override;
    void start(const AudioFormat& format, std::uint32_t framesPerBuffer, Sink sink,
               Lost lost) override;
    void stop() override;

  private:
    class Lock;

    bool connectLocked();
    void dropContextLocked();
    void stopLocked();
    // Waits (lock held, released while waiting) until `done` holds or `timeoutMs` passed.
    bool waitLocked(const std::function<bool()>& done, int timeoutMs);
    bool runLocked(pa_operation* operation, const bool& done);
    void readLocked(pa_stream* stream);
    // Tells `lost_` once when a running capture's stream failed or was ended by the server.
    void streamChangedLocked(pa_stream* stream);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Sink sink_;
    Lost lost_;
    // The stream became ready and nothing ended it yet.
    bool capturing_ = false;
    std::vector<float> scratch_;
};
