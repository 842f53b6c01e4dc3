#pragma once

#include <memory>
#include <vector>

#include "Dictation/controller/CleanupProviders.h"
#include "tests/support/FakeCleanupProvider.h"

// Hands out one cleanup and one Write provider and records which engines were asked for. Both
// providers answer every request at once with "no output" until the test tells them otherwise.
class FakeCleanupProviders final : public CleanupProviders {
  public:
    FakeCleanupProviders() {
        cleanup->answerAtOnce(std::nullopt);
        write->answerAtOnce(std::nullopt);
    }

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
