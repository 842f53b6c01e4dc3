#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/platform/SecretStore.h"

// An in-memory secret store. It records every call ("add anthropic", …), can refuse adds and
// deletes, and can hold reads: a held read takes its answer when it starts, then waits until
// the test opens the gate (so a test can change the store while a read is in flight).
class FakeSecretStore final : public SecretStore {
  public:
    bool exists(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("exists " + account);
        return items_.count({service, account}) != 0;
    }
    std::optional<std::string> read(const std::string& service,
                                    const std::string& account) override {
        std::unique_lock lock(mutex_);
        calls_.push_back("read " + account);
        const auto it = items_.find({service, account});
        std::optional<std::string> answer =
            it == items_.end() ? std::nullopt : std::optional<std::string>(it->second);
        ++readsStarted_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holdReads_; });
        return answer;
    }
    bool add(const std::string& service, const std::string& account,
             const std::string& secret) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("add " + account);
        if (refuseAdds_ || items_.count({service, account}) != 0) {
            return false;
        }
        items_[{service, account}] = secret;
        return true;
    }
    void delete_(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("delete " + account);
        if (!refuseDeletes_) {
            items_.erase({service, account});
        }
    }

    // Test controls.
    void put(const std::string& service, const std::string& account, const std::string& secret) {
        std::lock_guard lock(mutex_);
        items_[{service, account}] = secret;
    }
    std::map<std::pair<std::string, std::string>, std::string> items() {
        std::lock_guard lock(mutex_);
        return items_;
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void refuseAdds(bool refuse) {
        std::lock_guard lock(mutex_);
        refuseAdds_ = refuse;
    }
    void refuseDeletes(bool refuse) {
        std::lock_guard lock(mutex_);
        refuseDeletes_ = refuse;
    }
    void holdReads(bool hold) {
        std::lock_guard lock(mutex_);
        holdReads_ = hold;
        changed_.notify_all();
    }
    // Waits until `n` reads have started in all.
    void waitForReads(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return readsStarted_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::vector<std::string> calls_;
    bool refuseAdds_ = false;
    bool refuseDeletes_ = false;
    bool holdReads_ = false;
    int readsStarted_ = 0;
};
