#include "Dictation/app/QtMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QMenu>
#include <QTimer>

#include "tests/support/QtTestApp.h"

namespace {

class QtMainQueueTest : public ::testing::Test {
  protected:
    QtMainQueueTest() { qtTestApp(); }
    QtMainQueue main;
};

TEST_F(QtMainQueueTest, TasksFromAnyThreadRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::vector<bool> onMain;
    main.async([&] {
        order.push_back(0);
        onMain.push_back(main.isMain());
    });
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            main.async([&, i] {
                order.push_back(i);
                onMain.push_back(main.isMain());
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "queued tasks never run inside the call that queued them";
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(onMain, (std::vector<bool>(4, true)));
}

TEST_F(QtMainQueueTest, IsMainOnlyOnTheThreadThatCreatedIt) {
    EXPECT_TRUE(main.isMain());
    bool fromWorker = true;
    std::thread([&] { fromWorker = main.isMain(); }).join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(main.label(), "main");
}

TEST_F(QtMainQueueTest, TimersRunInDueOrderAndNotBeforeTheirDelay) {
    std::vector<int> order;
    std::vector<std::int64_t> waited;
    const std::int64_t start = main.nowMs();
    main.after(12, [&] {
        order.push_back(2);
        waited.push_back(main.nowMs() - start);
    });
    main.after(4, [&] {
        order.push_back(1);
        waited.push_back(main.nowMs() - start);
    });
    main.after(-5, [&] { order.push_back(0); });
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_GE(waited[0], 4);
    EXPECT_GE(waited[1], 12);
}

TEST_F(QtMainQueueTest, ACancelledTimerNeverRuns) {
    bool cancelledRan = false;
    bool laterRan = false;
    auto item = main.after(2, [&] { cancelledRan = true; });
    main.after(6, [&] { laterRan = true; });
    item->cancel();
    EXPECT_TRUE(item->isCancelled());
    ASSERT_TRUE(processEventsUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST_F(QtMainQueueTest, TimersFromABackgroundThreadRunOnTheMainThread) {
    std::atomic<bool> ran{false};
    bool onMain = false;
    std::int64_t waited = 0;
    std::shared_ptr<WorkItem> cancelled;
    std::atomic<bool> cancelledRan{false};
    const std::int64_t start = main.nowMs();
    std::thread([&] {
        main.after(5, [&] {
            onMain = main.isMain();
            waited = main.nowMs() - start;
            ran = true;
        });
        cancelled = main.after(1, [&] { cancelledRan = true; });
        cancelled->cancel();
    }).join();
    ASSERT_TRUE(processEventsUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
    EXPECT_GE(waited, 5);
    EXPECT_FALSE(cancelledRan.load());
}

TEST_F(QtMainQueueTest, SyncFromABackgroundThreadWaitsForTheMainThread) {
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    int value = 0;
    std::thread worker([&] {
        main.sync([&] {
            ranOnMain = main.isMain();
            value = 42;
        });
        // The task has finished by the time sync returns.
        EXPECT_EQ(value, 42);
        returned = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(QtMainQueueTest, SyncOnTheMainThreadRunsInline) {
    bool ran = false;
    main.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The live preview's repeating timer and the whisper queue's results keep coming while the tray
// menu is open: the menu runs its own event loop until it closes.
TEST_F(QtMainQueueTest, TimersAndTasksRunWhileAMenuIsOpen) {
    QMenu menu;
    menu.addAction("Ready");
    std::vector<bool> openAtTick;
    bool resultShownInMenu = false;
    std::function<void()> tick = [&] {
        openAtTick.push_back(menu.isVisible());
        if (openAtTick.size() == 1) {
            std::thread([&] { main.async([&] { resultShownInMenu = menu.isVisible(); }); }).join();
        }
        if (openAtTick.size() < 3) {
            main.after(10, tick);
        } else {
            menu.close();
        }
    };
    main.after(10, tick);
    // Should our queue stall inside the menu, Qt's own timer closes it and the checks fail.
    QTimer::singleShot(10000, &menu, &QMenu::close);
    menu.exec(QPoint(10, 10));
    EXPECT_EQ(openAtTick, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(resultShownInMenu);
}

TEST_F(QtMainQueueTest, WorkQueuedBeforeTheQueueGoesIsDropped) {
    bool ran = false;
    {
        QtMainQueue shortLived;
        shortLived.async([&] { ran = true; });
        shortLived.after(0, [&] { ran = true; });
    }
    bool marker = false;
    main.after(3, [&] { marker = true; });
    ASSERT_TRUE(processEventsUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

}  // namespace
