#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dictation/cleanup/OnDeviceModel.h"
#include "DictationKit/CleanupProvider.h"
#include "DictationKit/Clock.h"
#include "DictationKit/Dispatch.h"

// The process-wide state of on-device cleanup: the model, one prepared conversation kept warm,
// and when the last warm-up was asked for. One instance lives for the whole run.
class OnDeviceRuntime {
  public:
    // `background` runs the cleanups, `utility` the warm-ups.
    OnDeviceRuntime(std::shared_ptr<OnDeviceModel> model, TaskQueue& background, TaskQueue& utility,
                    Clock& clock);

    OnDeviceAvailability availability() const;
    std::int64_t contextSize() const;
    // Prepares a conversation in the background; logs "<reason>: on-device prewarm" when given a
    // reason.
    void prewarm(const std::optional<std::string>& reason);
    std::optional<std::chrono::system_clock::time_point> lastPrewarm() const;

    // The cleanup itself (see OnDeviceCleanup).
    CancelOperation clean(const std::string& text, CleanupProvider::Done done);

  private:
    std::shared_ptr<OnDeviceSession> takeSession();

    std::shared_ptr<OnDeviceModel> model_;
    TaskQueue& background_;
    TaskQueue& utility_;
    Clock& clock_;
    mutable std::mutex lock_;
    std::optional<std::chrono::system_clock::time_point> lastPrewarm_;
    std::shared_ptr<OnDeviceSession> warmSession_;
};

// The cleanup provider of the on-device engine. It holds no state of its own.
class OnDeviceCleanup final : public CleanupProvider {
  public:
    explicit OnDeviceCleanup(OnDeviceRuntime& runtime) : runtime_(runtime) {}
    CancelOperation clean(const std::string& text, Done done) override {
        return runtime_.clean(text, std::move(done));
    }

  private:
    OnDeviceRuntime& runtime_;
};
