// Cleanup::check runs on the main thread once per dictation; this measures it on the longest
// transcript the on-device engine takes (2800 characters) with a realistic accepted reply.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"

namespace {

// Spoken sentences and how a cleanup model tidies them.
const std::vector<std::pair<std::string, std::string>> sentences = {
    {"um so i wanted to give everyone a quick update on the migration project ",
     "So I wanted to give everyone a quick update on the migration project. "},
    {"we moved the billing service on tuesday no wait i mean wednesday and it went fine ",
     "We moved the billing service on Wednesday and it went fine. "},
    {"uh the next step is the reporting database which has about twenty five tables ",
     "The next step is the reporting database, which has about 25 tables. "},
    {"we should not start that before the backups are verified you know ",
     "We should not start that before the backups are verified. "},
    {"can you check with maria whether the new servers arrived ",
     "Can you check with Maria whether the new servers arrived? "},
    {"i think we can finish by the end of the month if nothing else comes up ",
     "I think we can finish by the end of the month if nothing else comes up. "},
    {"like the load tests showed the api handles three thousand requests per second ",
     "The load tests showed the API handles 3000 requests per second. "},
    {"let's meet on friday at ten to go through the rollback plan together ",
     "Let's meet on Friday at ten to go through the rollback plan together. "},
};

std::pair<std::string, std::string> dictation(std::size_t characters) {
    std::string raw;
    std::string reply;
    for (std::size_t k = 0; Text::length(raw) < characters; ++k) {
        const auto& [spoken, cleaned] = sentences[k % sentences.size()];
        raw += spoken;
        reply += cleaned;
    }
    // Pad or cut at a word so the transcript is exactly `characters` long.
    raw = raw.substr(0, characters);
    while (Text::length(raw) < characters) {
        raw += ' ';
    }
    return {raw, Text::trim(reply)};
}

void BM_CleanupCheck(benchmark::State& state) {
    const auto [raw, reply] = dictation(2800);
    const auto verdict = Cleanup::check(raw, reply);
    if (verdict.second) {
        state.SkipWithError(("reply not accepted: " + verdict.second->text()).c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Cleanup::check(raw, reply));
    }
    state.SetLabel("in=" + std::to_string(Text::length(raw)) +
                   " out=" + std::to_string(Text::length(reply)) + " chars");
}
BENCHMARK(BM_CleanupCheck)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
