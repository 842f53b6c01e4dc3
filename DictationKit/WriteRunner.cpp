#include "DictationKit/WriteRunner.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"
#include "DictationKit/Write.h"

namespace WriteRunner {

namespace {

// What the paths of one run share; only the main thread touches it.
struct RunState {
    MainQueue& main;
    std::string instruction;
    std::int64_t startMs = 0;
    std::shared_ptr<CleanupProvider> provider;
    Done done;
    bool finished = false;
    CancelOperation cancel;
};

void finish(const std::shared_ptr<RunState>& state, const std::optional<std::string>& output,
            bool timedOut) {
    if (state->finished) {
        return;
    }
    state->finished = true;
    if (CancelOperation cancel = std::exchange(state->cancel, nullptr)) {
        cancel();
    }
    std::optional<std::string> text;
    std::optional<WriteFailure> failure;
    if (timedOut) {
        failure = WriteFailure::timeout;
    } else if (!output) {
        failure = WriteFailure::failed;
    } else if (*output == Cleanup::cutOffReply) {
        failure = WriteFailure::cutOff;
    } else {
        text = Write::finalText(*output);
        if (text->empty()) {
            text.reset();
            failure = WriteFailure::empty;
        }
    }
    const std::int64_t ms = state->main.nowMs() - state->startMs;
    const std::string line = "write " + (failure ? rawValue(*failure) : std::string("ok")) +
                             " took=" + std::to_string(ms) +
                             "ms in=" + std::to_string(Text::length(state->instruction)) +
                             " out=" + std::to_string(text ? Text::length(*text) : 0) + " chars";
    Done done = std::exchange(state->done, nullptr);
    state->provider.reset();
    done(std::move(text), line, failure);
}

}  // namespace

void run(MainQueue& main, const std::string& instruction, std::shared_ptr<CleanupProvider> provider,
         double timeout, Done done) {
    auto state = std::make_shared<RunState>(RunState{
        main, instruction, main.nowMs(), std::move(provider), std::move(done), false, nullptr});

    const auto ms = static_cast<std::int64_t>(std::llround(timeout * 1000.0));
    main.after(ms, [state] { finish(state, std::nullopt, true); });

    MainQueue* queue = &main;
    const std::shared_ptr<CleanupProvider> engine = state->provider;
    state->cancel = engine->clean(instruction, [queue, state](std::optional<std::string> output) {
        queue->async([state, output = std::move(output)] { finish(state, output, false); });
    });
}

}  // namespace WriteRunner
