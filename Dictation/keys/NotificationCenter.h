#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "DictationKit/Dispatch.h"

// Named notifications without payload, each observer called on the queue it chose.
class NotificationCenter {
  public:
    using Handler = std::function<void()>;

    // Keeps an observer registered while it lives; once it is gone a handler still queued for
    // it does not run.
    class Observation {
      public:
        Observation() = default;
        Observation(std::weak_ptr<NotificationCenter*> center, int id,
                    std::shared_ptr<std::atomic<bool>> alive);
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation() { reset(); }
        void reset();

      private:
        std::weak_ptr<NotificationCenter*> center_;
        int id_ = -1;
        std::shared_ptr<std::atomic<bool>> alive_;
    };

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    // `handler` runs on `queue` after each post of `name`. `queue` must outlive the observation.
    [[nodiscard]] Observation observe(const std::string& name, TaskQueue& queue, Handler handler);
    // Tells every observer of `name`; callable from any thread, returns at once.
    void post(const std::string& name);

  private:
    struct Entry {
        std::string name;
        TaskQueue* queue;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    void remove(int id);

    std::mutex mutex_;
    std::map<int, Entry> entries_;
    int next_ = 0;
    // Observations reach the center through this, so one that outlives it does nothing.
    std::shared_ptr<NotificationCenter*> self_ = std::make_shared<NotificationCenter*>(this);
};
