// The permissions window's ticker on the virtual clock.
#include "Dictation/settings/Ticker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Ticker, CountsOncePerSecondFromCreation) {
    ManualMainQueue main;
    main.advance(250);
    auto ticker = Ticker::make(main);
    std::vector<std::int64_t> seen;
    auto watch = ticker->tick.subscribe([&](const std::int64_t& t) { seen.push_back(t); });

    main.advance(999);
    EXPECT_EQ(ticker->tick.get(), 0);
    main.advance(1);
    EXPECT_EQ(ticker->tick.get(), 1);
    main.advance(4000);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(main.pendingTimers(), 1u) << "one timer at a time";
}

TEST(Ticker, ALateTimerKeepsTheGridAndSkipsMissedTicks) {
    ManualMainQueue main;
    auto ticker = Ticker::make(main);
    // The main thread was busy for 3.5 s: the timer runs late, once.
    main.virtualClock().sleepMs(3500);
    main.runUntilIdle();
    EXPECT_EQ(ticker->tick.get(), 1);
    main.advance(499);
    EXPECT_EQ(ticker->tick.get(), 1);
    main.advance(1);
    EXPECT_EQ(ticker->tick.get(), 2) << "the next tick is at 4 s, on the grid";
}

TEST(Ticker, StopsWhenItGoesAway) {
    ManualMainQueue main;
    auto ticker = Ticker::make(main);
    main.advance(1000);
    ticker.reset();
    EXPECT_EQ(main.pendingTimers(), 0u);
    main.advance(5000);  // nothing left to run, nothing crashes
}

}  // namespace
