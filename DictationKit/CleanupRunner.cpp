#include "DictationKit/CleanupRunner.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"

namespace CleanupRunner {

namespace {

// What the paths of one run share; only the main thread touches it.
struct RunState {
    MainQueue& main;
    std::string raw;
    std::int64_t startMs = 0;
    std::shared_ptr<CleanupProvider> provider;
    Done done;
    bool finished = false;
    CancelOperation cancel;
};

std::string lineFor(const RunState& state, const std::optional<std::string>& output,
                    const std::string& outcome, const std::string& text,
                    const std::optional<CleanupSkip>& skip) {
    const std::int64_t ms = state.main.nowMs() - state.startMs;
    const bool cleaned = output && text == Text::trim(*output);
    std::string line = "cleanup " + outcome + " took=" + std::to_string(ms) + "ms " +
                       (cleaned ? "cleaned" : "raw-fallback");
    if (skip) {
        line += " (" + skip->text() + ")";
    }
    line += " in=" + std::to_string(Text::length(state.raw)) +
            " out=" + std::to_string(Text::length(text)) + " chars";
    return line;
}

// The first path to get here finishes the run; the others find it finished and do nothing.
void finish(const std::shared_ptr<RunState>& state, const std::optional<std::string>& output,
            const std::string& outcome) {
    if (state->finished) {
        return;
    }
    state->finished = true;
    if (CancelOperation cancel = std::exchange(state->cancel, nullptr)) {
        cancel();
    }
    auto [text, skip] = Cleanup::check(state->raw, output);
    if (!output && skip) {
        skip = outcome == "timeout" ? CleanupSkip::timeout : CleanupSkip::failed;
    }
    const std::string line = lineFor(*state, output, outcome, text, skip);
    // Nothing of the run outlives this call but the state the remaining paths still hold.
    Done done = std::exchange(state->done, nullptr);
    state->provider.reset();
    done(std::move(text), line, skip);
}

std::string outcomeOf(const std::optional<std::string>& output) {
    if (!output) {
        return "error";
    }
    return *output == Cleanup::cutOffReply ? "cut-off" : "ok";
}

}  // namespace

void run(MainQueue& main, const std::string& raw, std::shared_ptr<CleanupProvider> provider,
         double timeout, Done done) {
    auto state = std::make_shared<RunState>(
        RunState{main, raw, main.nowMs(), std::move(provider), std::move(done), false, nullptr});

    if (Cleanup::isOnlyFiller(raw)) {
        main.async([state] { finish(state, std::string(), "skipped-filler-only"); });
        state->provider.reset();
        return;
    }

    const auto ms = static_cast<std::int64_t>(std::llround(timeout * 1000.0));
    main.after(ms, [state] { finish(state, std::nullopt, "timeout"); });

    MainQueue* queue = &main;
    const std::shared_ptr<CleanupProvider> engine = state->provider;
    state->cancel = engine->clean(raw, [queue, state](std::optional<std::string> output) {
        queue->async(
            [state, output = std::move(output)] { finish(state, output, outcomeOf(output)); });
    });
}

}  // namespace CleanupRunner
