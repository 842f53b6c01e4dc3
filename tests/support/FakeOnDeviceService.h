#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/controller/OnDeviceService.h"
#include "DictationKit/Clock.h"

// An on-device double: the test sets its availability and context size; each warm-up is
// recorded and stamped with the clock's wall time.
class FakeOnDeviceService final : public OnDeviceService {
  public:
    explicit FakeOnDeviceService(const Clock& clock) : clock_(clock) {}

    OnDeviceAvailability availability() override {
        ++availabilityQueries;
        return answer;
    }
    std::int64_t contextSize() override { return context; }
    void prewarm(const std::optional<std::string>& reason) override {
        prewarms.push_back(reason);
        last = clock_.wallNow();
    }
    std::optional<std::chrono::system_clock::time_point> lastPrewarm() override { return last; }

    OnDeviceAvailability answer = OnDeviceAvailability::available;
    std::int64_t context = 4096;
    std::optional<std::chrono::system_clock::time_point> last;
    std::vector<std::optional<std::string>> prewarms;
    int availabilityQueries = 0;

  private:
    const Clock& clock_;
};
