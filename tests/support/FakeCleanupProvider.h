#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DictationKit/CleanupProvider.h"

// A cleanup provider driven by the test: it records every text it is asked to clean and counts
// cancels. By default it keeps each completion until the test calls answer() (as a background
// request would); after answerAtOnce(output) every clean() answers with `output` before
// returning, until holdAnswers() switches back.
class FakeCleanupProvider final : public CleanupProvider {
  public:
    // Whether clean() returns a cancel operation.
    bool cancellable = true;

    std::vector<std::string> texts;
    int cancels = 0;
    // The completion held until answer().
    Done pending;

    CancelOperation clean(const std::string& text, Done done) override {
        texts.push_back(text);
        if (atOnce_) {
            done(*atOnce_);
        } else {
            pending = std::move(done);
        }
        if (!cancellable) {
            return nullptr;
        }
        return [this] { ++cancels; };
    }

    // Every later clean() answers with `output` before it returns (a synchronous provider).
    void answerAtOnce(std::optional<std::string> output) { atOnce_ = std::move(output); }
    // Every later clean() keeps its completion until answer().
    void holdAnswers() { atOnce_.reset(); }

    // Answers the held request, if any (as a background thread would).
    void answer(std::optional<std::string> output) {
        Done done = std::move(pending);
        pending = nullptr;
        if (done) {
            done(std::move(output));
        }
    }

  private:
    std::optional<std::optional<std::string>> atOnce_;
};
