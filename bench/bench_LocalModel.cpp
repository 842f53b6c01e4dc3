// The local cleanup model from request to reply, on models of the shapes of Qwen2.5 0.5B and
// 1.5B quantised to Q4_K_M, 2 threads, a 60-word transcript and an 80-token reply at most, with
// and without the kept system prompt and the prompt-lookup drafting.
//
// Two kinds of weights. Random weights decode like a real model but reply at random, so their
// drafts are rarely right: the drafting figure there is its cost when guesses fail. The copying
// model (the phrase model of the test models, at the real shape) replies the transcript word for
// word, as a cleanup mostly does: the drafting figure there is its gain when guesses hold.
//
// The models are generated once into TALVEX_BENCH_MODELS (default: bench-models in the build
// folder): f16 (random) or f32 (copying) files of 1 to 7 GB that are then quantised.
#include <benchmark/benchmark.h>
#include <llama.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

#include "Dictation/llm/LlamaEngine.h"
#include "DictationKit/Cleanup.h"
#include "tests/support/llama/LlamaTestModel.h"

namespace {

const std::string transcript =
    "so um I wanted to follow up on the meeting from yesterday about the quarterly report and "
    "uh the numbers that Anna sent over they look mostly right but I think we need to double "
    "check the marketing costs before Friday because the board will ask about them and we "
    "should also send the draft to Tom so he can review it";

// 65 words, none twice (each is one token of the copying model's vocabulary).
const std::string copiedTranscript =
    "so um I wanted to follow up on yesterday's meeting about our quarterly report and uh "
    "Anna's numbers look mostly right but please double check marketing costs before Friday "
    "because the board will ask them tomorrow morning also send this draft over Tom who can "
    "review it quickly then we finalize everything next week okay thanks again for your patience "
    "with all these changes lately";

std::filesystem::path modelFolder() {
    const char* folder = std::getenv("TALVEX_BENCH_MODELS");
    return folder != nullptr && *folder != '\0' ? std::filesystem::path(folder)
                                                : std::filesystem::path(TALVEX_BENCH_DIR);
}

// The quantised model of a shape, generated on first use.
std::filesystem::path quantised(const std::string& name, const LlamaTestModel::Options& shape) {
    const auto folder = modelFolder();
    std::filesystem::create_directories(folder);
    const auto model = folder / (name + "-q4_k_m.gguf");
    if (std::filesystem::exists(model)) {
        return model;
    }
    const auto f16 = folder / (name + "-f16.gguf");
    LlamaTestModel::write(f16, shape);
    llama_model_quantize_params params = llama_model_quantize_default_params();
    params.ftype = LLAMA_FTYPE_MOSTLY_Q4_K_M;
    params.nthread = 2;
    const auto partial = folder / (name + "-q4_k_m.gguf.part");
    if (llama_model_quantize(f16.c_str(), partial.c_str(), &params) != 0) {
        throw std::runtime_error("cannot quantise " + f16.string());
    }
    std::filesystem::rename(partial, model);
    std::filesystem::remove(f16);
    return model;
}

// The shape's options, copying the transcript or with random weights.
LlamaTestModel::Options weights(int shape, bool copying) {
    LlamaTestModel::Options options =
        shape == 0 ? LlamaTestModel::shape05B() : LlamaTestModel::shape15B();
    if (copying) {
        options.random = false;
        options.f16 = false;
        options.phrase = copiedTranscript;
    }
    return options;
}

// One engine per model and setting, loaded once.
LlamaEngine& engine(int shape, bool copying, bool keptPrefix, bool drafting) {
    static std::map<std::tuple<int, bool, bool, bool>, std::unique_ptr<LlamaEngine>> engines;
    auto& slot = engines[{shape, copying, keptPrefix, drafting}];
    if (!slot) {
        const std::string name =
            std::string(shape == 0 ? "shape-0.5b" : "shape-1.5b") + (copying ? "-copying" : "");
        const auto file = quantised(name, weights(shape, copying));
        LlamaEngine::Options options;
        options.threads = 2;
        options.draftTokens = drafting ? 8 : 0;
        const std::function<bool()> keepLoading = [] { return true; };
        std::string error;
        // Without the kept prefix the engine keeps another system prompt, so every reply decodes
        // the whole chat.
        slot = LlamaEngine::load(file, keptPrefix ? std::string(Cleanup::systemPrompt) : "",
                                 options, keepLoading, error);
        if (!slot) {
            throw std::runtime_error(error);
        }
    }
    return *slot;
}

void BM_LocalCleanupReply(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const bool copying = state.range(1) != 0;
    const bool keptPrefix = state.range(2) != 0;
    const bool drafting = state.range(3) != 0;
    LlamaEngine& model = engine(shape, copying, keptPrefix, drafting);
    const std::string user = Cleanup::userMessage(copying ? copiedTranscript : transcript);
    std::int64_t tokens = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const LlamaEngine::Reply reply =
            model.reply(std::string(Cleanup::systemPrompt), user, 80, nullptr);
        tokens += reply.tokens;
        steps += reply.steps;
        benchmark::DoNotOptimize(reply);
    }
    state.counters["tokens"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kAvgIterations);
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(shape == 0 ? "0.5B" : "1.5B") + (copying ? " copying" : " random") +
                   (keptPrefix ? " kept prefix" : " whole prompt") +
                   (drafting ? " drafting" : " plain"));
}

}  // namespace

// Per shape: the whole prompt decoded plainly (no speed-up), the kept prefix, and the kept prefix
// with drafting, on random weights; then the kept prefix without and with drafting on the copying
// model.
void cases(benchmark::internal::Benchmark* b) {
    for (const int shape : {0, 1}) {
        b->Args({shape, 0, 0, 0});
        b->Args({shape, 0, 1, 0});
        b->Args({shape, 0, 1, 1});
        b->Args({shape, 1, 1, 0});
        b->Args({shape, 1, 1, 1});
    }
}

BENCHMARK(BM_LocalCleanupReply)->Apply(cases)->Unit(benchmark::kMillisecond)->Iterations(3);
