#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"

TEST(ManualMainQueue, RunsTasksInOrderAndTimersAtTheirDueTime) {
    ManualMainQueue main;
    std::vector<std::string> ran;
    main.after(3000, [&] { ran.push_back("3s@" + std::to_string(main.nowMs())); });
    main.after(1000, [&] { ran.push_back("1s@" + std::to_string(main.nowMs())); });
    main.async([&] { ran.push_back("a"); });
    main.async([&] { ran.push_back("b"); });
    main.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    main.advance(999);
    EXPECT_EQ(ran.size(), 2u);
    main.advance(1);
    main.advance(5000);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "1s@1000", "3s@3000"}));
    EXPECT_EQ(main.nowMs(), 6000);
}

TEST(ManualMainQueue, TimersWithTheSameDueTimeRunInSchedulingOrder) {
    ManualMainQueue main;
    std::string ran;
    for (char c : std::string("abc")) {
        main.after(500, [&ran, c] { ran += c; });
    }
    main.advance(500);
    EXPECT_EQ(ran, "abc");
}

TEST(ManualMainQueue, CancelledTimerNeverRuns) {
    ManualMainQueue main;
    int ran = 0;
    auto item = main.after(4000, [&] { ++ran; });
    main.advance(3999);
    item->cancel();
    main.advance(10000);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(main.pendingTimers(), 0u);
}

TEST(ManualMainQueue, TimerScheduledByATimerRunsWithinTheSameAdvance) {
    ManualMainQueue main;
    std::vector<std::int64_t> at;
    main.after(100, [&] {
        at.push_back(main.nowMs());
        main.after(200, [&] { at.push_back(main.nowMs()); });
    });
    main.advance(1000);
    EXPECT_EQ(at, (std::vector<std::int64_t>{100, 300}));
}

TEST(ManualMainQueue, SyncFromABackgroundThreadRunsOnTheMainThread) {
    ManualMainQueue main;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        main.sync([&] { ranOnMain = main.isMain(); });
        returned = true;
    });
    EXPECT_TRUE(main.pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    bool inlineRan = false;
    main.sync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);
}

TEST(VirtualClock, SleepAdvancesTimeAndWallTimeFollows) {
    VirtualClock clock;
    const auto wall = clock.wallNow();
    clock.sleepMs(400);
    EXPECT_EQ(clock.nowMs(), 400);
    EXPECT_EQ(clock.wallNow() - wall, std::chrono::milliseconds(400));
}

TEST(SerialQueue, NeverOverlapsTwoTasksAndKeepsTheirOrder) {
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    {
        SerialQueue queue("whisper");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                const int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                order.push_back(i);
                std::this_thread::yield();
                --running;
            });
        }
        queue.drain();
        EXPECT_EQ(queue.label(), "whisper");
    }
    EXPECT_EQ(maxRunning.load(), 1);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

TEST(SerialQueue, DestructorFinishesQueuedTasks) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("paste");
        for (int i = 0; i < 50; ++i) {
            queue.async([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ThreadPool, RunsEveryTask) {
    std::atomic<int> ran{0};
    {
        ThreadPool pool("user-initiated", 3);
        for (int i = 0; i < 100; ++i) {
            pool.async([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(Observable, TellsObserversUntilTheirSubscriptionEnds) {
    Observable<std::string> status("Loading model…");
    std::vector<std::string> seen;
    {
        auto subscription = status.subscribe([&](const std::string& s) { seen.push_back(s); });
        status = "Ready";
        status.set("Recording…");
    }
    status = "Transcribing…";
    EXPECT_EQ(seen, (std::vector<std::string>{"Ready", "Recording…"}));
    EXPECT_EQ(status.get(), "Transcribing…");
}
