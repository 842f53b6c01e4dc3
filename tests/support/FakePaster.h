#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Dictation/controller/Paster.h"

// A Paster double: records pastes and copies; a paste's completion waits until the test calls
// complete() (or runs at once when `completeAtOnce` is set).
class FakePaster final : public Paster {
  public:
    struct Paste {
        std::string text;
        std::optional<FocusTarget> target;
        std::int64_t preMs = 0;
        std::int64_t hotkeyCode = -1;
    };

    void paste(const std::string& text, const std::optional<FocusTarget>& target,
               std::int64_t preMs, Done done) override {
        pastes.push_back({text, target, preMs, source_ ? source_() : -1});
        if (completeAtOnce) {
            done(outcome);
        } else {
            pending_.push_back(std::move(done));
        }
    }
    void copy(const std::string& text) override { copies.push_back(text); }
    void prepare() override { ++prepares; }
    void warmUp() override { ++warmUps; }
    void setHotkeyCodeSource(KeyCodeSource source) override { source_ = std::move(source); }

    // Finishes the oldest paste still waiting.
    void complete(PasteOutcome ending) {
        Done done = std::move(pending_.front());
        pending_.erase(pending_.begin());
        done(ending);
    }
    std::size_t waiting() const { return pending_.size(); }
    std::int64_t hotkeyCode() const { return source_ ? source_() : -1; }

    std::vector<Paste> pastes;
    std::vector<std::string> copies;
    int prepares = 0;
    int warmUps = 0;
    bool completeAtOnce = true;
    // How the pastes completed at once end.
    PasteOutcome outcome = PasteOutcome::pasted;

  private:
    KeyCodeSource source_;
    std::vector<Done> pending_;
};
