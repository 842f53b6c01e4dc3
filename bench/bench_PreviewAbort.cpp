// Key-up while a preview run is in flight: how soon the final transcription starts on the
// whisper queue. The live preview runs with the real transcriber (a generated model with the
// dimensions of base.en) on 30 s of speech; key-up comes 0 to 1500 ms into the preview run (the
// argument), stops the preview (raising its abort flag) and queues the final job behind it. For
// comparison, the time the same preview run takes when nobody stops it: what the final
// transcription would wait for without the abort.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/ProcessorCores.h"
#include "Dictation/preview/LivePreviewController.h"
#include "Dictation/speech/Whisper.h"
#include "DictationKit/ThreadMainQueue.h"
#include "tests/support/FakeLivePreview.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/WhisperTestModel.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path prefix = TALVEX_WHISPER_PREFIX;

// A one-shot signal between threads.
class Signal {
  public:
    void raise() {
        std::lock_guard guard(mutex_);
        raised_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }
    bool raised() {
        std::lock_guard guard(mutex_);
        return raised_;
    }
    void reset() {
        std::lock_guard guard(mutex_);
        raised_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// The real transcriber, telling when a run starts and ends.
class WatchedTranscriber final : public Transcriber {
  public:
    explicit WatchedTranscriber(std::shared_ptr<Transcriber> inner) : inner_(std::move(inner)) {}
    WhisperResult transcribe(const std::vector<float>& samples, const std::string& language,
                             const std::shared_ptr<AbortFlag>& abort) override {
        started.raise();
        WhisperResult result = inner_->transcribe(samples, language, abort);
        ended.raise();
        return result;
    }
    std::size_t setVocabulary(const std::vector<std::string>& terms) override {
        return inner_->setVocabulary(terms);
    }
    WhisperResult transcribeFinal(const std::vector<float>& samples, const std::string& language,
                                  const std::shared_ptr<AbortFlag>& stop) override {
        started.raise();
        WhisperResult result = inner_->transcribeFinal(samples, language, stop);
        ended.raise();
        return result;
    }
    Signal started;
    Signal ended;

  private:
    std::shared_ptr<Transcriber> inner_;
};

struct Setup {
    TempDir dir;
    std::vector<float> speech;
    std::shared_ptr<Whisper> whisper;

    Setup() {
        const auto model = dir.path() / "base-en-test.bin";
        WhisperTestModel::write(model, WhisperTestModel::baseEn());
        whisper = Whisper::load(
            model, SpeechThreads::forCores(ProcessorCores::physical(), ProcessorCores::active()));
        const auto jfk = SpeechClips::fromFile(prefix / "samples" / "jfk.wav", dir.path());
        if (!whisper || jfk.empty()) {
            throw std::runtime_error("cannot load the generated model or read the sample");
        }
        // 30 s of speech: the sample over and over.
        while (speech.size() < 30 * 16000) {
            speech.insert(speech.end(), jfk.begin(), jfk.end());
        }
        speech.resize(30 * 16000);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_FinalStartsAfterKeyUpDuringPreviewRun(benchmark::State& state) {
    Setup& s = setup();
    TempDir prefsDir;
    PreferenceStore prefs(prefsDir.path() / "preferences.json");
    registerDefaultPreferences(prefs);
    ThreadMainQueue main;
    SerialQueue whisperQueue("whisper");
    auto watched = std::make_shared<WatchedTranscriber>(s.whisper);
    std::shared_ptr<LivePreviewController> preview;
    main.sync([&] {
        preview = LivePreviewController::create(main, prefs, std::make_unique<FakePreviewBubble>());
    });
    double worstMs = 0;
    for (auto _ : state) {
        watched->started.reset();
        watched->ended.reset();
        main.sync(
            [&] { preview->start(watched, whisperQueue, [&s](std::size_t) { return s.speech; }); });
        // The first tick (0.5 s) starts a preview run; key-up comes a while into it.
        watched->started.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        if (watched->ended.raised()) {
            state.SkipWithError("the preview run ended before key-up");
            break;
        }

        Signal finalStarted;
        Clock::time_point finalStart;
        const auto keyUp = Clock::now();
        main.sync([&] { preview->stop(); });
        whisperQueue.async([&] {
            finalStart = Clock::now();
            finalStarted.raise();
        });
        finalStarted.wait();
        const double seconds = std::chrono::duration<double>(finalStart - keyUp).count();
        state.SetIterationTime(seconds);
        worstMs = std::max(worstMs, seconds * 1000);
        // Let the aborted run's result come back before the next recording.
        whisperQueue.drain();
        main.sync([] {});
    }
    main.sync([&] { preview.reset(); });
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_FinalStartsAfterKeyUpDuringPreviewRun)
    ->Arg(0)
    ->Arg(100)
    ->Arg(400)
    ->Arg(800)
    ->Arg(1500)
    ->Arg(2500)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The same preview run (30 s, preview context and token limit) when nobody raises its flag.
void BM_PreviewRunToTheEnd(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        const auto start = Clock::now();
        const WhisperResult r =
            s.whisper->transcribe(s.speech, "en", std::make_shared<AbortFlag>());
        benchmark::DoNotOptimize(r);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_PreviewRunToTheEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A preview run whose flag is raised before it starts: what cannot be aborted (the spectrogram of
// the 30 s, before the encoder's first check).
void BM_PreviewRunAbortedBeforeItStarts(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        auto flag = std::make_shared<AbortFlag>();
        flag->raise();
        const auto start = Clock::now();
        const WhisperResult r = s.whisper->transcribe(s.speech, "en", flag);
        benchmark::DoNotOptimize(r);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_PreviewRunAbortedBeforeItStarts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
