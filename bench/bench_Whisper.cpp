// Whisper::transcribe against whisper.cpp's own whisper-cli: the same generated model with the
// dimensions of base.en, the same 11 s English sample, the same thread count (this machine's count
// for a final transcription), greedy decoding
// without timestamps. whisper-cli's time is its own report (total minus model load), so the
// comparison leaves out process start and model loading on both sides; whisper-cli's figure
// still holds setting up its decoding state and reading the WAV file, which ours does not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dictation/platform/linux/ProcessorCores.h"
#include "Dictation/speech/Whisper.h"
#include "DictationKit/SpeechThreads.h"
#include "tests/support/Process.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"

namespace {

const std::filesystem::path prefix = TALVEX_WHISPER_PREFIX;

struct Setup {
    TempDir dir;
    std::filesystem::path model = dir.path() / "base-en-test.bin";
    std::filesystem::path clip = prefix / "samples" / "jfk.wav";
    std::vector<float> samples;
    std::shared_ptr<Whisper> whisper;
    SpeechThreads::Counts counts =
        SpeechThreads::forCores(ProcessorCores::physical(), ProcessorCores::active());
    int threads = counts.transcription;

    Setup() {
        WhisperTestModel::write(model, WhisperTestModel::baseEn());
        samples = SpeechClips::fromFile(clip, dir.path());
        whisper = Whisper::load(model, counts);
        if (!whisper || samples.empty()) {
            throw std::runtime_error("cannot load the generated model or read the sample");
        }
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::optional<double> reportedMs(const std::string& text, const std::string& what) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(what + R"( time =\s*([0-9.]+) ms)"))) {
        return std::stod(m[1]);
    }
    return std::nullopt;
}

// One whisper-cli run: seconds of transcription it reports, or nothing when it failed.
std::optional<double> cliSeconds(Setup& s) {
    const auto out = s.dir.path() / "cli.out";
    const auto err = s.dir.path() / "cli.err";
    Process cli({(prefix / "bin" / "whisper-cli").string(), "-m", s.model.string(), "-f",
                 s.clip.string(), "-t", std::to_string(s.threads), "-l", "en", "-bs", "1", "-nt"},
                {}, out.string(), err.string());
    if (cli.wait(600000) != 0) {
        return std::nullopt;
    }
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto total = reportedMs(text, "total");
    const auto load = reportedMs(text, "load");
    if (!total || !load) {
        return std::nullopt;
    }
    return (*total - *load) / 1000.0;
}

double transcribeSeconds(Setup& s) {
    const auto start = std::chrono::steady_clock::now();
    const Whisper::Result r = s.whisper->transcribe(s.samples, "en", nullptr);
    benchmark::DoNotOptimize(r);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WhisperTranscribe(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.SetIterationTime(transcribeSeconds(s));
    }
    state.counters["threads"] = s.threads;
    state.counters["audio_s"] = static_cast<double>(s.samples.size()) / 16000.0;
}
BENCHMARK(BM_WhisperTranscribe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WhisperCli(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        const auto seconds = cliSeconds(s);
        if (!seconds) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["threads"] = s.threads;
}
BENCHMARK(BM_WhisperCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Both in turn in one run; time is ours, `ratio` = ours / whisper-cli's.
void BM_TranscribeVsWhisperCli(benchmark::State& state) {
    Setup& s = setup();
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const double t = transcribeSeconds(s);
        const auto c = cliSeconds(s);
        if (!c) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
        ours += t;
        theirs += *c;
        state.SetIterationTime(t);
    }
    state.counters["cli_ms"] = theirs * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_TranscribeVsWhisperCli)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
