#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/ModifierState.h"

// Synthetic keys for unit tests: records the steps posted, in order (from any thread).
class FakeKeyPoster final : public KeyPoster {
  public:
    bool post(const KeyStep& step) override {
        std::lock_guard lock(mutex);
        posted.push_back(step);
        return succeeds;
    }
    std::vector<KeyStep> steps() {
        std::lock_guard lock(mutex);
        return posted;
    }

    std::mutex mutex;
    std::vector<KeyStep> posted;
    bool succeeds = true;
};

// Modifier keys held now, for unit tests: a fixed value or a function of the call count.
class FakeModifierState final : public ModifierState {
  public:
    std::uint64_t flagsNow() override {
        std::lock_guard lock(mutex);
        ++calls;
        return flagsAt ? flagsAt(calls) : flags;
    }
    std::mutex mutex;
    std::uint64_t flags = 0;
    std::function<std::uint64_t(int call)> flagsAt;
    int calls = 0;
};
