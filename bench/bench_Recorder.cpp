// What recording costs the audio thread, per second of audio.
//
// BM_RecorderAppend: the recorder's own part of each buffer (the sink: take the lock, append),
// fed 16 kHz mono buffers of 1365 frames (one 4096-frame tap at 48 kHz); clips of 60 s.
//
// BM_PulseAudioCapture: the whole client side on a private PulseAudio server: 48 kHz stereo
// s16 goes into a pipe source as fast as the server takes it; the server converts to 16 kHz
// mono float and the client library's thread reads and appends it. Counters: CPU time of the
// client's audio thread and of the server (its resampling) per second of audio, from the
// kernel's per-thread scheduler statistics.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/audio/Recorder.h"
#include "Dictation/platform/linux/PulseAudioInput.h"
#include "tests/support/FakeAudioInput.h"
#include "tests/support/PulseAudio.h"

namespace {

void BM_RecorderAppend(benchmark::State& state) {
    auto input = std::make_shared<FakeAudioInput>();
    Recorder recorder(input);
    const std::vector<float> buffer(1365, 0.25f);
    int seconds = 0;
    recorder.start({});
    for (auto _ : state) {
        // One second of audio.
        for (std::size_t done = 0; done < 16000; done += buffer.size()) {
            input->deliver(buffer);
        }
        if (++seconds == 60) {
            state.PauseTiming();
            recorder.stop();
            recorder.start({});
            seconds = 0;
            state.ResumeTiming();
        }
    }
    recorder.stop();
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()));
}
BENCHMARK(BM_RecorderAppend)->Unit(benchmark::kMicrosecond);

// CPU time in nanoseconds of one thread (/proc/<pid>/task/<tid>/schedstat, first field).
std::uint64_t cpuNs(const std::filesystem::path& task) {
    std::ifstream in(task / "schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

// All threads of process `pid` whose name is `name` (every thread when `name` is empty).
std::uint64_t cpuNs(pid_t pid, const std::string& name) {
    std::uint64_t total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::string comm;
        std::ifstream(task.path() / "comm") >> comm;
        if (name.empty() || comm == name) {
            total += cpuNs(task.path());
        }
    }
    return total;
}

void BM_PulseAudioCapture(benchmark::State& state) {
    const int audioSeconds = static_cast<int>(state.range(0));
    PulseAudio server(PulseAudio::Config{.sources = true, .pipeRate = 48000, .pipeChannels = 2});
    server.usePipe();
    std::vector<std::int16_t> audio(static_cast<std::size_t>(audioSeconds) * 48000 * 2);
    for (std::size_t i = 0; i < audio.size() / 2; ++i) {
        const auto v = static_cast<std::int16_t>(
            8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        audio[2 * i] = v;
        audio[2 * i + 1] = v;
    }
    const std::size_t expected = static_cast<std::size_t>(audioSeconds) * 16000;
    Recorder recorder(std::make_shared<PulseAudioInput>());
    double clientNs = 0;
    double serverNs = 0;
    for (auto _ : state) {
        recorder.start({});
        const auto client0 = cpuNs(::getpid(), "audio");
        const auto server0 = cpuNs(server.pid(), "");
        std::thread writer([&] { server.writePipe(audio); });
        // The resampler may keep a few frames back: wait for nearly all of them.
        while (recorder.tail(expected).size() < expected - 256) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        writer.join();
        clientNs += double(cpuNs(::getpid(), "audio") - client0);
        serverNs += double(cpuNs(server.pid(), "") - server0);
        recorder.stop();
    }
    const double audio_s = double(state.iterations()) * audioSeconds;
    state.counters["client_audio_thread_us_per_audio_s"] = clientNs / 1000 / audio_s;
    state.counters["server_us_per_audio_s"] = serverNs / 1000 / audio_s;
}
BENCHMARK(BM_PulseAudioCapture)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
