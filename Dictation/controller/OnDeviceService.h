#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "DictationKit/OnDeviceAvailability.h"

// What the controller asks of the on-device cleanup: its resolved availability, its context
// size, and its warm-ups. The on-device runtime of the cleanup providers answers all four; Linux
// has no on-device model (see NoOnDeviceService).
class OnDeviceService {
  public:
    virtual ~OnDeviceService() = default;
    virtual OnDeviceAvailability availability() = 0;
    // The model's context size in tokens.
    virtual std::int64_t contextSize() = 0;
    // Prepares a conversation in the background; a reason is logged.
    virtual void prewarm(const std::optional<std::string>& reason) = 0;
    // When the last warm-up was asked for (read under the runtime's lock).
    virtual std::optional<std::chrono::system_clock::time_point> lastPrewarm() = 0;
};

// A system without an on-device model: unsupported, and warm-ups do nothing.
class NoOnDeviceService final : public OnDeviceService {
  public:
    OnDeviceAvailability availability() override { return OnDeviceAvailability::unsupported; }
    std::int64_t contextSize() override { return 4096; }
    void prewarm(const std::optional<std::string>&) override {}
    std::optional<std::chrono::system_clock::time_point> lastPrewarm() override { return {}; }
};
