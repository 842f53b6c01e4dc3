#include "Dictation/keys/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(NotificationCenter, DeliversOnTheObserversQueueOnlyToThatNameWhileObserved) {
    NotificationCenter center;
    ManualQueue queue;
    int changed = 0;
    int other = 0;
    auto a = center.observe("talvex.apiKeysChanged", queue, [&] { ++changed; });
    auto b = center.observe("something.else", queue, [&] { ++other; });

    // Posted from another thread; nothing runs until the observer's queue does.
    std::thread([&] { center.post("talvex.apiKeysChanged"); }).join();
    EXPECT_EQ(changed, 0);
    queue.runAll();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(other, 0);

    // A handler already queued does not run once its observation is gone.
    center.post("talvex.apiKeysChanged");
    a.reset();
    center.post("talvex.apiKeysChanged");
    queue.runAll();
    EXPECT_EQ(changed, 1);
}

TEST(NotificationCenter, AnObservationMayOutliveItsCenter) {
    ManualQueue queue;
    NotificationCenter::Observation kept;
    {
        NotificationCenter center;
        kept = center.observe("n", queue, [] {});
    }
    kept.reset();  // must not touch the center that is gone
    SUCCEED();
}

}  // namespace
