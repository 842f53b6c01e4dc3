#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>

#include "DictationKit/Clock.h"
#include "DictationKit/Dispatch.h"

// The production main queue: tasks and timers run on the Qt event loop of the thread that
// created it (the GUI thread). Create it after the Qt application; any thread may queue work.
class QtMainQueue final : public MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void async(Task task) override;
    std::shared_ptr<WorkItem> after(std::int64_t ms, Task task) override;
    bool isMain() const override { return std::this_thread::get_id() == mainThread_; }
    Clock& clock() override { return clock_; }
    const std::string& label() const override { return label_; }

  private:
    class Waker;
    // Runs the oldest queued task (main thread).
    void runOne();

    std::string label_ = "main";
    SystemClock clock_;
    std::thread::id mainThread_;
    // The queued tasks, oldest first. They pass to the main thread under this lock rather than
    // inside Qt's posted events, whose locks ThreadSanitizer cannot see (Qt is not built with it).
    std::mutex mutex_;
    std::deque<Task> tasks_;
    // The context of timers; it lives on the main thread.
    std::unique_ptr<QObject> context_;
    // Gets one posted event per queued task and runs the oldest task for each.
    std::unique_ptr<Waker> waker_;
};
