#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "DictationKit/Dispatch.h"

// A main queue on a thread of its own with real time: for tools, benchmarks and real-time
// tests that have no GUI event loop. Tasks and due timers run in order on that one thread.
class ThreadMainQueue final : public MainQueue {
  public:
    ThreadMainQueue();
    ~ThreadMainQueue() override;
    ThreadMainQueue(const ThreadMainQueue&) = delete;
    ThreadMainQueue& operator=(const ThreadMainQueue&) = delete;

    void async(Task task) override;
    std::shared_ptr<WorkItem> after(std::int64_t ms, Task task) override;
    bool isMain() const override { return std::this_thread::get_id() == thread_.get_id(); }
    Clock& clock() override { return clock_; }
    const std::string& label() const override { return label_; }

  private:
    struct Timer {
        std::shared_ptr<WorkItem> item;
        Task task;
    };
    void run();

    std::string label_ = "main";
    SystemClock clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Timer> queue_;
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
