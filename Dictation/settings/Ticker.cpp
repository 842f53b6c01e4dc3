#include "Dictation/settings/Ticker.h"

#include <algorithm>

#include "DictationKit/Weakly.h"

std::shared_ptr<Ticker> Ticker::make(MainQueue& main) {
    std::shared_ptr<Ticker> ticker(new Ticker(main));
    ticker->schedule();
    return ticker;
}

Ticker::Ticker(MainQueue& main) : main_(main), next_(main.nowMs() + intervalMs) {}

Ticker::~Ticker() {
    if (timer_) {
        timer_->cancel();
    }
}

void Ticker::schedule() {
    const std::int64_t delay = std::max<std::int64_t>(0, next_ - main_.nowMs());
    timer_ = afterWeakly(main_, delay, weak_from_this(), [](Ticker& self) { self.fire(); });
}

void Ticker::fire() {
    // A timer that came very late skips the ticks it missed rather than firing them in a burst.
    const std::int64_t now = main_.nowMs();
    while (next_ <= now) {
        next_ += intervalMs;
    }
    schedule();
    tick = tick.get() + 1;
}
