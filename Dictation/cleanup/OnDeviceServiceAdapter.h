#pragma once

#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/controller/OnDeviceService.h"

// The controller's view of the on-device runtime.
class OnDeviceServiceAdapter final : public OnDeviceService {
  public:
    explicit OnDeviceServiceAdapter(OnDeviceRuntime& runtime) : runtime_(runtime) {}
    OnDeviceAvailability availability() override { return runtime_.availability(); }
    std::int64_t contextSize() override { return runtime_.contextSize(); }
    void prewarm(const std::optional<std::string>& reason) override { runtime_.prewarm(reason); }
    std::optional<std::chrono::system_clock::time_point> lastPrewarm() override {
        return runtime_.lastPrewarm();
    }

  private:
    OnDeviceRuntime& runtime_;
};
