#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/controller/CleanupProviders.h"

// A provider double: answers each clean() with its scripted reply at once, or holds the
// completion until the test calls reply() when `hold` is set. Counts cancels.
class FakeCleanupProvider final : public CleanupProvider {
  public:
    explicit FakeCleanupProvider(std::optional<std::string> answer = std::nullopt)
        : answer_(std::move(answer)) {}

    CancelOperation clean(const std::string& text, Done done) override {
        texts.push_back(text);
        if (hold) {
            held_ = std::move(done);
        } else {
            done(answer_);
        }
        return [this] { ++cancels; };
    }
    void reply(std::optional<std::string> answer) {
        if (held_) {
            auto done = std::move(held_);
            held_ = nullptr;
            done(std::move(answer));
        }
    }
    void setAnswer(std::optional<std::string> answer) { answer_ = std::move(answer); }

    bool hold = false;
    std::vector<std::string> texts;
    int cancels = 0;

  private:
    std::optional<std::string> answer_;
    Done held_;
};

// Hands out one cleanup and one Write provider and records which engines were asked for.
class FakeCleanupProviders final : public CleanupProviders {
  public:
    std::shared_ptr<CleanupProvider> cleanupProvider(CleanupEngine engine) override {
        cleanupEngines.push_back(engine);
        return cleanup;
    }
    std::shared_ptr<CleanupProvider> writeProvider(CleanupEngine engine) override {
        writeEngines.push_back(engine);
        return write;
    }

    std::shared_ptr<FakeCleanupProvider> cleanup = std::make_shared<FakeCleanupProvider>();
    std::shared_ptr<FakeCleanupProvider> write = std::make_shared<FakeCleanupProvider>();
    std::vector<CleanupEngine> cleanupEngines;
    std::vector<CleanupEngine> writeEngines;
};
