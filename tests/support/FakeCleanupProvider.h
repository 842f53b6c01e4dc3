#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/CleanupProvider.h"

// A cleanup provider driven by the test: it records every text it is asked to clean and keeps
// the completion so the test can answer when it likes (or answer at once, inside clean()).
class FakeCleanupProvider final : public CleanupProvider {
  public:
    // When set, clean() answers with it before returning (a synchronous provider).
    std::optional<std::optional<std::string>> answerAtOnce;
    // Whether clean() returns a cancel operation.
    bool cancellable = true;

    std::vector<std::string> texts;
    int cancels = 0;
    Done pending;

    CancelOperation clean(const std::string& text, Done done) override {
        texts.push_back(text);
        if (answerAtOnce) {
            done(*answerAtOnce);
        } else {
            pending = std::move(done);
        }
        if (!cancellable) {
            return nullptr;
        }
        return [this] { ++cancels; };
    }

    // Answers the pending request (as a background thread would).
    void answer(std::optional<std::string> output) {
        Done done = std::move(pending);
        pending = nullptr;
        if (done) {
            done(std::move(output));
        }
    }
};
