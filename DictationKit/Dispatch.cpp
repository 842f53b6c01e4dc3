#include "DictationKit/Dispatch.h"

#include <chrono>

void MainQueue::sync(const Task& task) {
    if (isMain()) {
        task();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    async([&task, done] {
        task();
        done->set_value();
    });
    finished.wait();
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    worker_.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void SerialQueue::drain() {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&done] { done.set_value(); });
    finished.wait();
}

void SerialQueue::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

ThreadPool::ThreadPool(std::string label, unsigned threads) : label_(std::move(label)) {
    if (threads == 0) {
        threads = 1;
    }
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { run(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void ThreadPool::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void ThreadPool::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void ManualQueue::async(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

int ManualQueue::runAll() {
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t ManualQueue::pending() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

ManualMainQueue::ManualMainQueue() : mainThread_(std::this_thread::get_id()) {}

void ManualMainQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    arrived_.notify_all();
}

std::shared_ptr<WorkItem> ManualMainQueue::after(std::int64_t ms, Task task) {
    auto item = std::make_shared<WorkItem>();
    {
        std::lock_guard lock(mutex_);
        const std::int64_t due = clock_.nowMs() + (ms > 0 ? ms : 0);
        timers_.emplace(std::make_pair(due, sequence_++), Timer{item, std::move(task)});
    }
    arrived_.notify_all();
    return item;
}

bool ManualMainQueue::isMain() const {
    return std::this_thread::get_id() == mainThread_;
}

bool ManualMainQueue::runOneReady() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (!tasks_.empty()) {
            task = std::move(tasks_.front());
            tasks_.pop_front();
        } else {
            while (!timers_.empty() && timers_.begin()->first.first <= clock_.nowMs()) {
                auto node = timers_.extract(timers_.begin());
                if (!node.mapped().item->isCancelled()) {
                    task = std::move(node.mapped().task);
                    break;
                }
            }
        }
    }
    if (!task) {
        return false;
    }
    task();
    return true;
}

void ManualMainQueue::runUntilIdle() {
    while (runOneReady()) {
    }
}

void ManualMainQueue::advance(std::int64_t ms) {
    const std::int64_t target = clock_.nowMs() + ms;
    runUntilIdle();
    for (;;) {
        std::int64_t next = target;
        {
            std::lock_guard lock(mutex_);
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.item->isCancelled()) {
                    it = timers_.erase(it);
                    continue;
                }
                next = std::min(next, it->first.first);
                break;
            }
        }
        if (next > clock_.nowMs()) {
            clock_.set(next);
        }
        runUntilIdle();
        if (clock_.nowMs() >= target) {
            return;
        }
    }
}

bool ManualMainQueue::pumpUntil(const std::function<bool()>& done, std::int64_t realMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
        runUntilIdle();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        if (tasks_.empty()) {
            if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && tasks_.empty()) {
                lock.unlock();
                runUntilIdle();
                return done();
            }
        }
    }
}

std::size_t ManualMainQueue::pendingTimers() {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [key, timer] : timers_) {
        if (!timer.item->isCancelled()) {
            ++count;
        }
    }
    return count;
}
