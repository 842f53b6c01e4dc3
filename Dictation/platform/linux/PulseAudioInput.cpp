#include "Dictation/platform/linux/PulseAudioInput.h"

#include <cstring>
#include <string>
#include <utility>

#include "Dictation/base/BuildInfo.h"

namespace {

// Time allowed for connecting, for a query and for a stream to become ready.
constexpr int serverTimeoutMs = 3000;

bool contextSettled(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool streamSettled(pa_stream_state_t state) {
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

}  // namespace

// Holds the client library's lock: every call into the library and every callback runs under it.
class PulseAudioInput::Lock {
  public:
    explicit Lock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~Lock() { pa_threaded_mainloop_unlock(mainloop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pa_threaded_mainloop* mainloop_;
};

PulseAudioInput::PulseAudioInput() {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_set_name(mainloop_, "audio");
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        pa_threaded_mainloop_free(mainloop_);
        mainloop_ = nullptr;
    }
}

PulseAudioInput::~PulseAudioInput() {
    if (mainloop_ == nullptr) {
        return;
    }
    {
        Lock lock(mainloop_);
        dropContextLocked();
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

AudioFormat PulseAudioInput::inputFormat() {
    if (mainloop_ == nullptr) {
        return {};
    }
    Lock lock(mainloop_);
    if (!connectLocked()) {
        return {};
    }
    struct Query {
        PulseAudioInput* self = nullptr;
        bool done = false;
        std::string source;
        AudioFormat format;
    } query;
    query.self = this;

    pa_operation* info = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* server, void* data) {
            auto* q = static_cast<Query*>(data);
            if (server != nullptr && server->default_source_name != nullptr) {
                q->source = server->default_source_name;
            }
            q->done = true;
            pa_threaded_mainloop_signal(q->self->mainloop_, 0);
        },
        &query);
    if (!runLocked(info, query.done) || query.source.empty()) {
        return {};
    }

    query.done = false;
    pa_operation* source = pa_context_get_source_info_by_name(
        context_, query.source.c_str(),
        [](pa_context*, const pa_source_info* found, int eol, void* data) {
            auto* q = static_cast<Query*>(data);
            // A sink's monitor plays back what the speakers play: the server makes it the
            // default source when the machine has no input, and it is no microphone.
            if (found != nullptr && found->monitor_of_sink == PA_INVALID_INDEX) {
                q->format = {double(found->sample_spec.rate), found->sample_spec.channels};
            }
            if (eol != 0) {
                q->done = true;
                pa_threaded_mainloop_signal(q->self->mainloop_, 0);
            }
        },
        &query);
    if (!runLocked(source, query.done)) {
        return {};
    }
    return query.format;
}

void PulseAudioInput::start(const AudioFormat& format, std::uint32_t framesPerBuffer, Sink sink,
                            Lost lost) {
    if (mainloop_ == nullptr) {
        throw AudioInputError("the sound server's client could not start");
    }
    Lock lock(mainloop_);
    stopLocked();
    if (!connectLocked()) {
        throw AudioInputError("no connection to the sound server");
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    if (pa_sample_spec_valid(&spec) == 0 || framesPerBuffer == 0) {
        throw AudioInputError("unsupported capture format");
    }
    stream_ = pa_stream_new(context_, "Dictation", &spec, nullptr);
    if (stream_ == nullptr) {
        throw AudioInputError(pa_strerror(pa_context_errno(context_)));
    }
    sink_ = std::move(sink);
    lost_ = std::move(lost);
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onRead, this);

    // A small fragment size keeps buffers flowing about every `framesPerBuffer` frames instead
    // of in the server's default chunks of seconds.
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = static_cast<std::uint32_t>(framesPerBuffer * pa_frame_size(&spec));
    // The stream never moves: when its source goes away the server ends it instead of carrying
    // it over to another source, which may be nothing but the speakers' monitor.
    const pa_stream_flags_t flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    const bool connected =
        pa_stream_connect_record(stream_, nullptr, &attr, flags) == 0 &&
        waitLocked([this] { return streamSettled(pa_stream_get_state(stream_)); },
                   serverTimeoutMs) &&
        pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (!connected) {
        const std::string error = pa_strerror(pa_context_errno(context_));
        stopLocked();
        throw AudioInputError(error);
    }
    capturing_ = true;
}

void PulseAudioInput::stop() {
    if (mainloop_ == nullptr) {
        return;
    }
    Lock lock(mainloop_);
    stopLocked();
}

bool PulseAudioInput::connectLocked() {
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return true;
    }
    dropContextLocked();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), BuildInfo::displayName);
    if (context_ == nullptr) {
        return false;
    }
    pa_context_set_state_callback(context_, onContextState, this);
    // Never start a server of our own: no server means no microphone.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !waitLocked([this] { return contextSettled(pa_context_get_state(context_)); },
                    serverTimeoutMs) ||
        pa_context_get_state(context_) != PA_CONTEXT_READY) {
        dropContextLocked();
        return false;
    }
    return true;
}

void PulseAudioInput::dropContextLocked() {
    stopLocked();
    if (context_ == nullptr) {
        return;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseAudioInput::stopLocked() {
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    capturing_ = false;
    sink_ = nullptr;
    lost_ = nullptr;
}

bool PulseAudioInput::waitLocked(const std::function<bool()>& done, int timeoutMs) {
    struct Timer {
        PulseAudioInput* self = nullptr;
        bool expired = false;
    } timer;
    timer.self = this;
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* t = static_cast<Timer*>(data);
            t->expired = true;
            pa_threaded_mainloop_signal(t->self->mainloop_, 0);
        },
        &timer);
    while (!done() && !timer.expired) {
        pa_threaded_mainloop_wait(mainloop_);
    }
    if (event != nullptr) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(event);
    }
    return done();
}

bool PulseAudioInput::runLocked(pa_operation* operation, const bool& done) {
    if (operation == nullptr) {
        return false;
    }
    // A failing connection cancels the operation; the context's state change wakes us then.
    waitLocked([&] { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
               serverTimeoutMs);
    // The callback must never run after the query it writes to is gone.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

void PulseAudioInput::readLocked(pa_stream* stream) {
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // A hole (no data for `bytes`) is skipped; the clip then has a gap.
        if (data != nullptr && sink_) {
            const std::size_t count = bytes / sizeof(float);
            const float* samples = static_cast<const float*>(data);
            if (reinterpret_cast<std::uintptr_t>(data) % alignof(float) != 0) {
                scratch_.resize(count);
                std::memcpy(scratch_.data(), data, count * sizeof(float));
                samples = scratch_.data();
            }
            try {
                sink_(std::span<const float>(samples, count));
            } catch (...) {
                // A buffer that cannot be kept (out of memory) is dropped; capture goes on.
            }
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioInput::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseAudioInput*>(self)->mainloop_, 0);
}

void PulseAudioInput::streamChangedLocked(pa_stream* stream) {
    // Failed: the source was removed (the stream is killed rather than moved), or the connection
    // broke. Terminated: the server ended the stream. Our own disconnect is never seen here.
    if (!capturing_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        return;
    }
    capturing_ = false;
    sink_ = nullptr;
    if (const Lost lost = std::exchange(lost_, nullptr)) {
        lost();
    }
}

void PulseAudioInput::onStreamState(pa_stream* stream, void* self) {
    auto* input = static_cast<PulseAudioInput*>(self);
    input->streamChangedLocked(stream);
    pa_threaded_mainloop_signal(input->mainloop_, 0);
}

void PulseAudioInput::onRead(pa_stream* stream, std::size_t, void* self) {
    static_cast<PulseAudioInput*>(self)->readLocked(stream);
}
