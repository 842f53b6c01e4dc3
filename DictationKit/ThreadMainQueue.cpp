#include "DictationKit/ThreadMainQueue.h"

#include <chrono>

ThreadMainQueue::ThreadMainQueue() {
    thread_ = std::thread([this] { run(); });
}

ThreadMainQueue::~ThreadMainQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ThreadMainQueue::async(Task task) {
    after(0, std::move(task));
}

std::shared_ptr<WorkItem> ThreadMainQueue::after(std::int64_t ms, Task task) {
    auto item = std::make_shared<WorkItem>();
    {
        std::lock_guard lock(mutex_);
        const std::int64_t due = clock_.nowMs() + (ms > 0 ? ms : 0);
        queue_.emplace(std::make_pair(due, sequence_++), Timer{item, std::move(task)});
    }
    wake_.notify_all();
    return item;
}

void ThreadMainQueue::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::int64_t due = queue_.begin()->first.first;
        const std::int64_t now = clock_.nowMs();
        if (due > now) {
            wake_.wait_for(lock, std::chrono::milliseconds(due - now));
            continue;
        }
        auto node = queue_.extract(queue_.begin());
        lock.unlock();
        if (!node.mapped().item->isCancelled()) {
            node.mapped().task();
        }
        lock.lock();
    }
}
