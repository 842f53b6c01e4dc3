#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "DictationKit/Dispatch.h"

// A callable that holds its owner weakly: calling it runs `action(owner, args…)` while the owner
// lives and does nothing once it is gone. Callbacks that may outlive their object (timers, work
// queued on another thread, observers) are written with it.
template <typename T, typename Action>
class Weakly {
  public:
    Weakly(std::weak_ptr<T> owner, Action action)
        : owner_(std::move(owner)), action_(std::move(action)) {}

    template <typename... Args>
    void operator()(Args&&... args) {
        if (const std::shared_ptr<T> self = owner_.lock()) {
            action_(*self, std::forward<Args>(args)...);
        }
    }

  private:
    std::weak_ptr<T> owner_;
    Action action_;
};

template <typename T, typename Action>
Weakly<T, Action> weakly(std::weak_ptr<T> owner, Action action) {
    return Weakly<T, Action>(std::move(owner), std::move(action));
}

// Runs `action(owner)` on the main queue, unless the owner is gone by then.
template <typename T, typename Action>
void asyncWeakly(MainQueue& main, std::weak_ptr<T> owner, Action action) {
    main.async(weakly(std::move(owner), std::move(action)));
}

// Runs `action(owner)` on the main queue `ms` later, unless the owner is gone by then.
template <typename T, typename Action>
std::shared_ptr<WorkItem> afterWeakly(MainQueue& main, std::int64_t ms, std::weak_ptr<T> owner,
                                      Action action) {
    return main.after(ms, weakly(std::move(owner), std::move(action)));
}
