#include "Dictation/keys/NotificationCenter.h"

#include <utility>
#include <vector>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Observation NotificationCenter::observe(const std::string& name,
                                                            TaskQueue& queue, Handler handler) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    std::lock_guard lock(mutex_);
    const int id = next_++;
    entries_.emplace(id, Entry{name, &queue, std::make_shared<Handler>(std::move(handler)), alive});
    return Observation(self_, id, alive);
}

void NotificationCenter::post(const std::string& name) {
    std::vector<Entry> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : entries_) {
            if (entry.name == name) {
                targets.push_back(entry);
            }
        }
    }
    for (const auto& entry : targets) {
        entry.queue->async([handler = entry.handler, alive = entry.alive] {
            if (alive->load()) {
                (*handler)();
            }
        });
    }
}

void NotificationCenter::remove(int id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

NotificationCenter::Observation::Observation(std::weak_ptr<NotificationCenter*> center, int id,
                                             std::shared_ptr<std::atomic<bool>> alive)
    : center_(std::move(center)), id_(id), alive_(std::move(alive)) {}

NotificationCenter::Observation::Observation(Observation&& other) noexcept
    : center_(std::move(other.center_)),
      id_(std::exchange(other.id_, -1)),
      alive_(std::move(other.alive_)) {}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(
    Observation&& other) noexcept {
    reset();
    center_ = std::move(other.center_);
    id_ = std::exchange(other.id_, -1);
    alive_ = std::move(other.alive_);
    return *this;
}

void NotificationCenter::Observation::reset() {
    if (alive_) {
        alive_->store(false);
        alive_.reset();
    }
    if (auto center = center_.lock()) {
        (*center)->remove(id_);
    }
    center_.reset();
    id_ = -1;
}
