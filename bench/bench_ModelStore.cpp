// Hashing a model file: ModelStore::sha256Hex (OpenSSL EVP, 8 MiB reads) against the
// sha256sum tool on the same 512 MiB file, both from the page cache, in one run.
// Counters: each one's seconds per file, and sha256sum's time ÷ ours (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "Dictation/speech/ModelStore.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t fileBytes = 512u * 1024 * 1024;

// A 512 MiB file of pseudo-random bytes, made once.
const std::filesystem::path& bigFile() {
    static TempDir dir;
    static const std::filesystem::path file = [] {
        const auto path = dir.path() / "model.bin";
        std::ofstream out(path, std::ios::binary);
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block(1 << 20);
        for (std::size_t written = 0; written < fileBytes; written += block.size() * 8) {
            for (auto& word : block) {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
        return path;
    }();
    return file;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Sha256HexVsSha256sum(benchmark::State& state) {
    const auto& file = bigFile();
    const auto sumOut = file.parent_path() / "sum";
    // Warm the page cache so that both read from memory.
    Process::run({"cat", file.string()}, {}, "/dev/null");
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        std::string digest;
        const double a = secondsOf([&] { digest = ModelStore::sha256Hex(file); });
        const double b = secondsOf([&] {
            if (Process::run({"sha256sum", file.string()}, {}, sumOut.string(), 120000) != 0) {
                throw std::runtime_error("sha256sum failed");
            }
        });
        std::ifstream in(sumOut);
        std::string expected;
        in >> expected;
        if (digest != expected) {
            state.SkipWithError("the digests differ");
            return;
        }
        state.SetIterationTime(a);
        ours += a;
        theirs += b;
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fileBytes));
    state.counters["sha256Hex_s"] = ours / n;
    state.counters["sha256sum_s"] = theirs / n;
    state.counters["sha256sum_over_sha256Hex"] = theirs / ours;
}
BENCHMARK(BM_Sha256HexVsSha256sum)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
