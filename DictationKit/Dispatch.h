#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DictationKit/Clock.h"

using Task = std::function<void()>;

// A scheduled piece of work that can be cancelled before it runs.
class WorkItem {
  public:
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

  private:
    std::atomic<bool> cancelled_{false};
};

// Anything that runs tasks: a serial queue, a thread pool, or an inline queue in tests.
class TaskQueue {
  public:
    virtual ~TaskQueue() = default;
    virtual void async(Task task) = 0;
    virtual const std::string& label() const = 0;
};

// The main thread's queue: the controller, the runners, timers and every published field live
// here. Production runs it on the Qt event loop; tests run it on a virtual clock.
class MainQueue : public TaskQueue {
  public:
    virtual std::shared_ptr<WorkItem> after(std::int64_t ms, Task task) = 0;
    virtual bool isMain() const = 0;
    virtual Clock& clock() = 0;
    std::int64_t nowMs() { return clock().nowMs(); }
    // Runs `task` on the main thread and waits for it; on the main thread it runs inline.
    void sync(const Task& task);
};

// Tasks waiting for worker threads: push from any thread, pop blocks until a task or the stop.
class TaskList {
  public:
    void push(Task task);
    // The next task, or nothing once stopped and empty.
    Task pop();
    void stop();

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
};

// One worker thread that runs its tasks in order. The destructor finishes the queued tasks.
class SerialQueue final : public TaskQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task) override { tasks_.push(std::move(task)); }
    const std::string& label() const override { return label_; }
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }
    // Waits until every task queued so far has run (not from the queue itself).
    void drain();

  private:
    std::string label_;
    TaskList tasks_;
    std::thread worker_;
};

// A small pool of threads for the global concurrent queues.
class ThreadPool final : public TaskQueue {
  public:
    ThreadPool(std::string label, unsigned threads);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void async(Task task) override { tasks_.push(std::move(task)); }
    const std::string& label() const override { return label_; }

  private:
    std::string label_;
    TaskList tasks_;
    std::vector<std::thread> workers_;
};

// Runs every task at once on the caller's thread (tests).
class InlineQueue final : public TaskQueue {
  public:
    explicit InlineQueue(std::string label = "inline") : label_(std::move(label)) {}
    void async(Task task) override { task(); }
    const std::string& label() const override { return label_; }

  private:
    std::string label_;
};

// Holds its tasks until the test runs them (tests that need to interleave work by hand).
class ManualQueue final : public TaskQueue {
  public:
    explicit ManualQueue(std::string label = "manual") : label_(std::move(label)) {}
    void async(Task task) override;
    const std::string& label() const override { return label_; }
    // Runs queued tasks (and those they queue) until none is left; returns how many ran.
    int runAll();
    std::size_t pending();

  private:
    std::string label_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
};

// The main queue of tests: a virtual clock, tasks run only when the test asks.
// Background threads may queue work on it at any time.
class ManualMainQueue final : public MainQueue {
  public:
    ManualMainQueue();
    void async(Task task) override;
    std::shared_ptr<WorkItem> after(std::int64_t ms, Task task) override;
    bool isMain() const override;
    Clock& clock() override { return clock_; }
    const std::string& label() const override { return label_; }

    VirtualClock& virtualClock() { return clock_; }
    // Runs every ready task and every timer due now, until nothing more is ready.
    void runUntilIdle();
    // Moves the clock forward by `ms`, running each timer at its due time, in order.
    void advance(std::int64_t ms);
    // Runs tasks as they arrive from other threads until `done()` holds or `realMs` of real
    // time pass without it; returns whether `done()` held.
    bool pumpUntil(const std::function<bool()>& done, std::int64_t realMs = 5000);
    // Number of timers not yet run or cancelled.
    std::size_t pendingTimers();

  private:
    struct Timer {
        std::shared_ptr<WorkItem> item;
        Task task;
    };
    bool runOneReady();

    std::string label_ = "main";
    VirtualClock clock_;
    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Task> tasks_;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Timer> timers_;
    std::uint64_t sequence_ = 0;
};
