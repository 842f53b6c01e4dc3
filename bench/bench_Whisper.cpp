// Whisper::transcribe against whisper.cpp's own whisper-cli: the same generated model with the
// dimensions of base.en, the same 11 s English sample, the same thread count (this machine's count
// for a final transcription), greedy decoding
// without timestamps. whisper-cli's time is its own report (total minus model load), so the
// comparison leaves out process start and model loading on both sides; whisper-cli's figure
// still holds setting up its decoding state and reading the WAV file, which ours does not.
//
// BM_FiveSecondClip: the final transcription after key-up of a 5 s spoken clip, per catalogue
// model (generated models of the published dimensions; the turbo one quantised to q5_0 with
// whisper-quantize, as the catalogue ships it), on the CPU with 1 and 2 threads, each run
// followed by whisper-cli on the same model, clip and threads (`ratio` = ours / whisper-cli's).
// The models are kept in the build folder's bench-models/ between runs.
// BM_FiveSecondClipOnVulkan: the same on the first Vulkan device ggml offers; run it with the
// environment that names the device (VK_ICD_FILENAMES, and GGML_VK_VISIBLE_DEVICES for a device
// that is a CPU, like Mesa's lavapipe, whose figures say nothing about a GPU's speed).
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
#include "Dictation/speech/SpeechDevices.h"
#include "Dictation/speech/Whisper.h"
#include "DictationKit/SpeechThreads.h"
#include "tests/support/Process.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"

namespace {

const std::filesystem::path prefix = TALVEX_WHISPER_PREFIX;
const std::filesystem::path modelDir = TALVEX_BENCH_DIR;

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

// One whisper-cli run on the CPU: the seconds of transcription it reports (total minus model
// load), or nothing when it failed.
std::optional<double> cliSeconds(const std::filesystem::path& model,
                                 const std::filesystem::path& wav, int threads,
                                 const std::filesystem::path& dir) {
    const auto out = dir / "cli.out";
    const auto err = dir / "cli.err";
    Process cli({(prefix / "bin" / "whisper-cli").string(), "-m", model.string(), "-f",
                 wav.string(), "-t", std::to_string(threads), "-l", "en", "-bs", "1", "-nt", "-ng"},
                {}, out.string(), err.string());
    if (cli.wait(1800000) != 0) {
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

double finalRunSeconds(Whisper& whisper, const std::vector<float>& samples) {
    const auto start = std::chrono::steady_clock::now();
    const Whisper::Result r = whisper.transcribe(samples, "en", nullptr);
    benchmark::DoNotOptimize(r);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<double> cliSeconds(Setup& s) {
    return cliSeconds(s.model, s.clip, s.threads, s.dir.path());
}

double transcribeSeconds(Setup& s) {
    return finalRunSeconds(*s.whisper, s.samples);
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

// The catalogue's models, by the dimensions of the published files.
struct CatalogueModel {
    const char* id;
    WhisperTestModel::Options options;
    // Quantised to q5_0 from the f16 file, as the catalogue's file is.
    bool q5;
};

std::vector<CatalogueModel> catalogue() {
    WhisperTestModel::Options small = WhisperTestModel::baseEn();
    small.nState = 768;
    small.nHead = 12;
    small.nAudioLayer = 12;
    small.nTextLayer = 12;
    WhisperTestModel::Options turbo = WhisperTestModel::baseEn();
    turbo.nVocab = 51866;
    turbo.nMels = 128;
    turbo.nState = 1280;
    turbo.nHead = 20;
    turbo.nAudioLayer = 32;
    turbo.nTextLayer = 4;
    return {{"ggml-base.en.bin", WhisperTestModel::baseEn(), false},
            {"ggml-small.en.bin", small, false},
            {"ggml-large-v3-turbo-q5_0.bin", turbo, true}};
}

// The model file of `model` in bench-models/, written (and quantised) on first use.
std::filesystem::path modelFile(const CatalogueModel& model) {
    std::filesystem::create_directories(modelDir);
    const auto path = modelDir / model.id;
    if (std::filesystem::exists(path)) {
        return path;
    }
    const auto partial = modelDir / (std::string(model.id) + ".partial");
    if (!model.q5) {
        WhisperTestModel::write(partial, model.options);
    } else {
        const auto f16 = modelDir / (std::string(model.id) + ".f16");
        WhisperTestModel::write(f16, model.options);
        const int rc = Process::run({(prefix / "bin" / "whisper-quantize").string(), f16.string(),
                                     partial.string(), "q5_0"});
        std::filesystem::remove(f16);
        if (rc != 0) {
            throw std::runtime_error("whisper-quantize failed on " + f16.string());
        }
    }
    std::filesystem::rename(partial, path);
    return path;
}

// A spoken sentence padded (or cut) to 5 s: the WAV file whisper-cli reads and its samples.
struct FiveSeconds {
    TempDir dir;
    std::filesystem::path wav = dir.path() / "five-seconds.wav";
    std::vector<float> samples;

    FiveSeconds() {
        const auto spoken = dir.path() / "spoken.wav";
        if (Process::run({"espeak-ng", "-w", spoken.string(),
                          "Please paste this sentence into the editor and then send the message "
                          "to the whole team before lunch."}) != 0 ||
            Process::run({"sox", spoken.string(), "-r", "16000", "-c", "1", "-b", "16",
                          wav.string(), "pad", "0", "5", "trim", "0", "5"}) != 0) {
            throw std::runtime_error("cannot make the 5 s clip");
        }
        samples = SpeechClips::fromFile(wav, dir.path());
    }
};

FiveSeconds& fiveSeconds() {
    static FiveSeconds clip;
    return clip;
}

// Arguments: the catalogue index and the thread count.
void BM_FiveSecondClip(benchmark::State& state) {
    const CatalogueModel model = catalogue().at(static_cast<std::size_t>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    FiveSeconds& clip = fiveSeconds();
    const auto path = modelFile(model);
    const auto whisper = Whisper::load(path, SpeechThreads::Counts{threads, threads});
    if (!whisper) {
        state.SkipWithError("the model does not load");
        return;
    }
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const double t = finalRunSeconds(*whisper, clip.samples);
        const auto c = cliSeconds(path, clip.wav, threads, clip.dir.path());
        if (!c) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
        ours += t;
        theirs += *c;
        state.SetIterationTime(t);
    }
    state.SetLabel(model.id);
    state.counters["threads"] = threads;
    state.counters["cli_ms"] = theirs * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / theirs;
}

void BM_FiveSecondClipOnVulkan(benchmark::State& state) {
    const CatalogueModel model = catalogue().at(static_cast<std::size_t>(state.range(0)));
    const SpeechDevices devices = SpeechDevices::detect({}, {2, 2});
    const auto choice = devices.choice();
    if (!choice.gpu) {
        state.SkipWithError(("no Vulkan device: " + choice.why).c_str());
        return;
    }
    const auto whisper = Whisper::load(modelFile(model), devices);
    if (!whisper) {
        state.SkipWithError("the model does not load");
        return;
    }
    FiveSeconds& clip = fiveSeconds();
    for (auto _ : state) {
        state.SetIterationTime(finalRunSeconds(*whisper, clip.samples));
    }
    state.SetLabel(std::string(model.id) + " on " + choice.name);
}

void registerFiveSecondClips() {
    const auto models = static_cast<std::int64_t>(catalogue().size());
    for (std::int64_t m = 0; m < models; ++m) {
        // The turbo model takes about a minute a run on one thread: once is enough.
        const std::int64_t runs = m + 1 == models ? 1 : 2;
        for (const std::int64_t threads : {1, 2}) {
            benchmark::RegisterBenchmark("BM_FiveSecondClip", BM_FiveSecondClip)
                ->Args({m, threads})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(runs);
        }
        benchmark::RegisterBenchmark("BM_FiveSecondClipOnVulkan", BM_FiveSecondClipOnVulkan)
            ->Arg(m)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(runs);
    }
}

const bool fiveSecondClipsRegistered = (registerFiveSecondClips(), true);

}  // namespace
