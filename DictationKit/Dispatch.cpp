#include "DictationKit/Dispatch.h"

#include <algorithm>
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

void TaskList::push(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

Task TaskList::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) {
        return nullptr;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void TaskList::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
}

namespace {

void work(TaskList& tasks) {
    while (Task task = tasks.pop()) {
        task();
    }
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { work(tasks_); });
}

SerialQueue::~SerialQueue() {
    tasks_.stop();
    worker_.join();
}

void SerialQueue::drain() {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&done] { done.set_value(); });
    finished.wait();
}

ThreadPool::ThreadPool(std::string label, unsigned threads) : label_(std::move(label)) {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        workers_.emplace_back([this] { work(tasks_); });
    }
}

ThreadPool::~ThreadPool() {
    tasks_.stop();
    for (auto& worker : workers_) {
        worker.join();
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
