#pragma once

#include <cstdint>
#include <memory>

#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"

// A counter that goes up by one every second for as long as the ticker lives; a view that
// reads live state observes `tick` and reads again. The timer holds the ticker weakly and stops
// when the ticker goes away. Main thread only.
class Ticker : public std::enable_shared_from_this<Ticker> {
  public:
    static constexpr std::int64_t intervalMs = 1000;

    // Starts the timer at once: the first tick comes one interval from now.
    static std::shared_ptr<Ticker> make(MainQueue& main);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    Observable<std::int64_t> tick{0};

  private:
    explicit Ticker(MainQueue& main);
    // Schedules the next tick on the interval grid that started at creation, so late timers
    // do not make the ticks drift.
    void schedule();
    void fire();

    MainQueue& main_;
    std::int64_t next_;
    std::shared_ptr<WorkItem> timer_;
};
