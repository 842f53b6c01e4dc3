#include "Dictation/app/QtMainQueue.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QTimer>

QtMainQueue::QtMainQueue()
    : mainThread_(std::this_thread::get_id()), context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::async(Task task) {
    // A queued call to an object of the main thread is safe from any thread; the tasks of one
    // queue run in the order they were queued.
    QMetaObject::invokeMethod(
        context_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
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
