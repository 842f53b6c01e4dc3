#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Every reading of "now" goes through a Clock: monotonic uptime for durations and timers,
// wall time for the few dates the system records, and the short sleeps of background queues.
class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic uptime in milliseconds.
    virtual std::int64_t nowMs() const = 0;
    // Wall-clock time.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    // Blocks the calling (background) thread for `ms` milliseconds of this clock's time.
    virtual void sleepMs(std::int64_t ms) = 0;
};

// The real clocks of the machine.
class SystemClock final : public Clock {
  public:
    std::int64_t nowMs() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void sleepMs(std::int64_t ms) override;
};

// A clock that moves only when told to. A sleep advances it by the time slept, so code on a
// background queue that sleeps runs instantly and deterministically in tests.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(
        std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point{
            std::chrono::seconds{1'800'000'000}});
    std::int64_t nowMs() const override { return now_.load(); }
    std::chrono::system_clock::time_point wallNow() const override;
    void sleepMs(std::int64_t ms) override;
    void advance(std::int64_t ms);
    void set(std::int64_t ms);

  private:
    std::atomic<std::int64_t> now_{0};
    std::chrono::system_clock::time_point wallStart_;
};
