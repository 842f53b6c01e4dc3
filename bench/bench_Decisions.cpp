// The pure decisions that run on the main thread after a dictation: the silence gate over a whole
// clip, and the problem report built from long transcripts.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DictationKit/Report.h"
#include "DictationKit/Silence.h"

namespace {

void SilenceGate(benchmark::State& state) {
    const std::size_t seconds = static_cast<std::size_t>(state.range(0));
    std::vector<float> clip(seconds * 16000);
    for (std::size_t i = 0; i < clip.size(); ++i) {
        clip[i] = (i % 64 < 32) ? 0.01f : -0.01f;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Silence::shouldDropAudio(clip, 16000));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * clip.size()));
}
BENCHMARK(SilenceGate)->Arg(5)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

std::string transcript(std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        text += (i % 3 == 0) ? "caf\u00e9 " : (i % 7 == 0 ? "\u4e2d\u6587\n" : "words ");
    }
    return text;
}

void ReportMailto(benchmark::State& state) {
    const std::string raw = transcript(static_cast<std::size_t>(state.range(0)));
    const Report::Dictation dictation = Report::Dictation::after(raw, raw, std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Report::mailto(Report::supportAddress, "1.0 (1)", "6.1",
                                                CleanupEngine::claude, std::nullopt, dictation));
    }
}
BENCHMARK(ReportMailto)->Arg(100)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
