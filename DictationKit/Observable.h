#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "DictationKit/Subscription.h"

// A published field: written on the main thread, observers are told after every write.
// `subscribe` returns a token; the observer stays registered while the token lives.
template <typename T>
class Observable {
  public:
    using Observer = std::function<void(const T&)>;
    using Subscription = ::Subscription;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        notify();
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Observer observer) {
        const int id = next_++;
        observers_->emplace(id, std::move(observer));
        std::weak_ptr<std::map<int, Observer>> weak = observers_;
        return Subscription([weak, id] {
            if (auto observers = weak.lock()) {
                observers->erase(id);
            }
        });
    }

  private:
    void notify() {
        // Copy first: an observer may subscribe or unsubscribe while being told.
        const auto observers = *observers_;
        for (const auto& [id, observer] : observers) {
            observer(value_);
        }
    }

    T value_{};
    int next_ = 0;
    std::shared_ptr<std::map<int, Observer>> observers_ =
        std::make_shared<std::map<int, Observer>>();
};
