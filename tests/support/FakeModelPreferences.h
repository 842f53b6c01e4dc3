#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Dictation/speech/ModelPreferences.h"

// The "model" and "modelStamps" preferences in memory; the test sets and reads them directly.
class FakeModelPreferences : public ModelPreferences {
  public:
    std::optional<std::string> model() const override {
        std::lock_guard guard(mutex_);
        return model_;
    }
    std::optional<nlohmann::json> modelStamps() const override {
        std::lock_guard guard(mutex_);
        return stamps_;
    }
    void setModelStamps(const nlohmann::json& stamps) override {
        std::lock_guard guard(mutex_);
        stamps_ = stamps;
        ++writes_;
    }

    void setModel(std::optional<std::string> id) {
        std::lock_guard guard(mutex_);
        model_ = std::move(id);
    }
    // Stores any value (of any type) as "modelStamps", as a hand-edited file could.
    void storeStamps(std::optional<nlohmann::json> value) {
        std::lock_guard guard(mutex_);
        stamps_ = std::move(value);
    }
    int writes() const {
        std::lock_guard guard(mutex_);
        return writes_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> model_;
    std::optional<nlohmann::json> stamps_;
    int writes_ = 0;
};
