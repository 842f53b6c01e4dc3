// The local cleanup model from request to reply, on random-weight models of the shapes of
// Qwen2.5 0.5B and 1.5B quantised to Q4_K_M, 2 threads, a 60-word transcript and an 80-token
// reply (about what a cleanup of it copies), with and without the kept system prompt and the
// prompt-lookup drafting. Random weights make the reply random, so the drafts are rarely
// right: the drafting figure here is its cost when guesses fail, not its gain on real text.
//
// The models are generated once into TALVEX_BENCH_MODELS (default: bench-models in the build
// folder): about 1 GB and 3 GB of f16 that are then quantised.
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

// One engine per model and setting, loaded once.
LlamaEngine& engine(int shape, bool keptPrefix, bool drafting) {
    static std::map<std::tuple<int, bool, bool>, std::unique_ptr<LlamaEngine>> engines;
    auto& slot = engines[{shape, keptPrefix, drafting}];
    if (!slot) {
        const auto file = shape == 0 ? quantised("shape-0.5b", LlamaTestModel::shape05B())
                                     : quantised("shape-1.5b", LlamaTestModel::shape15B());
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
    const bool keptPrefix = state.range(1) != 0;
    const bool drafting = state.range(2) != 0;
    LlamaEngine& model = engine(shape, keptPrefix, drafting);
    const std::string user = Cleanup::userMessage(transcript);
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
    state.SetLabel(std::string(shape == 0 ? "0.5B" : "1.5B") +
                   (keptPrefix ? " kept prefix" : " whole prompt") +
                   (drafting ? " drafting" : " plain"));
}

}  // namespace

BENCHMARK(BM_LocalCleanupReply)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
