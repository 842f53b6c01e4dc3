#include "Dictation/app/QtMainQueue.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

class QtMainQueue::Waker final : public QObject {
  public:
    explicit Waker(QtMainQueue& queue) : queue_(queue) {}

    // Every event this object gets is a wake-up; it carries nothing to read.
    bool event(QEvent*) override {
        queue_.runOne();
        return true;
    }

  private:
    QtMainQueue& queue_;
};

QtMainQueue::QtMainQueue()
    : mainThread_(std::this_thread::get_id()),
      context_(std::make_unique<QObject>()),
      waker_(std::make_unique<Waker>(*this)) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Posting an event to an object of the main thread is safe from any thread; one event per
    // task, so the tasks run in the order they were queued, each in its own turn of the loop.
    // Qt owns the event once posted.
    QCoreApplication::postEvent(waker_.get(), std::make_unique<QEvent>(QEvent::User).release());
}

void QtMainQueue::runOne() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
}

std::shared_ptr<WorkItem> QtMainQueue::after(std::int64_t ms, Task task) {
    auto item = std::make_shared<WorkItem>();
    const std::int64_t due = clock_.nowMs() + std::max<std::int64_t>(ms, 0);
    // Qt timers belong to the thread that starts them, so the timer is started on the main
    // thread, for the time that is left of the delay by then.
    async([this, due, item, task = std::move(task)]() mutable {
        const auto left = std::max<std::int64_t>(due - clock_.nowMs(), 0);
        QTimer::singleShot(std::chrono::milliseconds(left), Qt::PreciseTimer, context_.get(),
                           [item, task = std::move(task)] {
                               if (!item->isCancelled()) {
                                   task();
                               }
                           });
    });
    return item;
}
