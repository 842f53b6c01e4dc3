#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/platform/Pasteboard.h"

// An in-memory general pasteboard for tests of the paste logic. Another application's writes
// are `setContents`; reads can be made slow (`block` … `unblock`), never answering (`block`
// without `unblock`: the reader waits until the fake goes, then gets nothing) or failing
// (`refuse`); promised data is read whenever the test calls `readPromised`. Items it lists must
// not outlive it.
class FakePasteboard final : public Pasteboard {
  public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The name `block`, `waitForReader` and `readCount` use for the listing of the items.
    static constexpr const char* itemList = "the item list";

    ~FakePasteboard() override {
        std::vector<std::shared_ptr<PasteboardDataProvider>> finished;
        {
            std::unique_lock lock(mutex_);
            closing_ = true;
            changed_.notify_all();
            // Readers still waiting inside leave with nothing before the fake goes.
            changed_.wait(lock, [&] { return readers_ == 0; });
            finished = takeProvidersLocked();
        }
        for (const auto& p : finished) {
            p->pasteboardFinishedWithDataProvider();
        }
    }

    // --- the Pasteboard interface

    std::int64_t changeCount() override {
        std::lock_guard lock(mutex_);
        return count_;
    }

    std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>> pasteboardItems() override {
        Reader reader(*this);
        std::unique_lock lock(mutex_);
        if (!passGateLocked(lock, itemList)) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<PasteboardReadItem>> items;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            std::vector<std::string> types;
            for (const auto& e : items_[i].entries()) {
                types.push_back(e.type);
            }
            items.push_back(std::make_shared<ReadItem>(*this, count_, i, std::move(types)));
        }
        return items;
    }

    bool writeObjects(const std::vector<PasteboardItem>& items) override {
        return replace(items, true);
    }

    bool clearContents() override { return replace({}, true); }

    // --- what the test drives

    // Another application writes these items (each a list of (type, data) pairs).
    void setContents(const std::vector<Pairs>& items) {
        std::vector<PasteboardItem> converted;
        for (const auto& pairs : items) {
            PasteboardItem item;
            for (const auto& [type, data] : pairs) {
                item.setData(data, type);
            }
            converted.push_back(std::move(item));
        }
        replace(converted, false);
    }

    // Reads of `type` (or of `itemList`) wait until `unblock(type)` or until the fake goes.
    void block(const std::string& type) {
        std::lock_guard lock(mutex_);
        blocked_.insert(type);
    }
    void unblock(const std::string& type) {
        {
            std::lock_guard lock(mutex_);
            blocked_.erase(type);
        }
        changed_.notify_all();
    }
    // Reads of `type` answer nothing at once.
    void refuse(const std::string& type) {
        std::lock_guard lock(mutex_);
        refused_.insert(type);
    }
    // Later writes by this system fail (the pasteboard cannot be taken).
    void failWrites(bool fail) {
        std::lock_guard lock(mutex_);
        failWrites_ = fail;
    }
    // Called on the reader's thread each time a read of a type (or of `itemList`) starts.
    void onRead(std::function<void(const std::string&)> hook) {
        std::lock_guard lock(mutex_);
        onRead_ = std::move(hook);
    }

    // How many reads of `type` (or of `itemList`) have started.
    int readCount(const std::string& type) {
        std::lock_guard lock(mutex_);
        return reads_[type];
    }
    // Waits (real time) until `count` reads of `type` have started; false after `realMs`.
    bool waitForReader(const std::string& type, int count = 1, int realMs = 5000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(realMs),
                                 [&] { return reads_[type] >= count; });
    }

    // A client reads a promised type now: the provider is asked as the pasteboard would ask it.
    std::optional<std::string> readPromised(const std::string& type) {
        std::shared_ptr<PasteboardDataProvider> provider;
        {
            std::lock_guard lock(mutex_);
            provider = providerForLocked(type);
        }
        if (!provider) {
            return std::nullopt;
        }
        return provider->provideDataForType(type);
    }

    // A client asks for the list of types (PasteboardTypeList) or for a type that is not
    // offered: the providers hear of it as the pasteboard would tell them.
    void askUnanswered(const std::string& type) {
        std::vector<std::shared_ptr<PasteboardDataProvider>> providers;
        {
            std::lock_guard lock(mutex_);
            for (const auto& item : items_) {
                for (const auto& e : item.entries()) {
                    if (e.provider && std::find(providers.begin(), providers.end(), e.provider) ==
                                          providers.end()) {
                        providers.push_back(e.provider);
                    }
                }
            }
        }
        for (const auto& p : providers) {
            p->pasteboardNoticedRequest(type);
        }
    }

    // The current contents: per item, the (type, data) pairs; promised types show "<promised>".
    std::vector<Pairs> contents() {
        std::lock_guard lock(mutex_);
        std::vector<Pairs> out;
        for (const auto& item : items_) {
            Pairs pairs;
            for (const auto& e : item.entries()) {
                pairs.emplace_back(e.type, e.provider ? std::string("<promised>") : e.data);
            }
            out.push_back(std::move(pairs));
        }
        return out;
    }
    // Every successful write or clear by this system, in order (a clear is an empty list).
    std::vector<std::vector<PasteboardItem>> ourWrites() {
        std::lock_guard lock(mutex_);
        return ourWrites_;
    }

  private:
    // Counts a reader in the fake for the length of its call.
    class Reader {
      public:
        explicit Reader(FakePasteboard& fake) : fake_(fake) {
            std::lock_guard lock(fake_.mutex_);
            ++fake_.readers_;
        }
        // Notified under the lock: the fake's destructor, waiting for the last reader, may
        // otherwise end (and destroy the condition) while this notify is still running.
        ~Reader() {
            std::lock_guard lock(fake_.mutex_);
            --fake_.readers_;
            fake_.changed_.notify_all();
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

      private:
        FakePasteboard& fake_;
    };

    class ReadItem final : public PasteboardReadItem {
      public:
        ReadItem(FakePasteboard& owner, std::int64_t count, std::size_t index,
                 std::vector<std::string> types)
            : owner_(owner), count_(count), index_(index), types_(std::move(types)) {}
        const std::vector<std::string>& types() const override { return types_; }
        std::optional<std::string> dataForType(const std::string& type) override {
            return owner_.data(count_, index_, type);
        }

      private:
        FakePasteboard& owner_;
        std::int64_t count_;
        std::size_t index_;
        std::vector<std::string> types_;
    };

    std::optional<std::string> data(std::int64_t count, std::size_t index,
                                    const std::string& type) {
        Reader reader(*this);
        std::shared_ptr<PasteboardDataProvider> provider;
        {
            std::unique_lock lock(mutex_);
            if (!passGateLocked(lock, type) || count != count_ || index >= items_.size()) {
                return std::nullopt;
            }
            for (const auto& e : items_[index].entries()) {
                if (e.type == type) {
                    if (!e.provider) {
                        return e.data;
                    }
                    provider = e.provider;
                }
            }
        }
        return provider ? provider->provideDataForType(type) : std::nullopt;
    }

    // Counts the read, runs the hook, waits while `name` is blocked; false when the read gets
    // nothing (refused, or the fake is going).
    bool passGateLocked(std::unique_lock<std::mutex>& lock, const std::string& name) {
        ++reads_[name];
        changed_.notify_all();
        if (onRead_) {
            auto hook = onRead_;
            lock.unlock();
            hook(name);
            lock.lock();
        }
        changed_.wait(lock, [&] { return closing_ || blocked_.count(name) == 0; });
        return !closing_ && refused_.count(name) == 0;
    }

    bool replace(const std::vector<PasteboardItem>& items, bool ours) {
        std::vector<std::shared_ptr<PasteboardDataProvider>> finished;
        {
            std::lock_guard lock(mutex_);
            if (ours && failWrites_) {
                return false;
            }
            finished = takeProvidersLocked();
            items_ = items;
            ++count_;
            if (ours) {
                ourWrites_.push_back(items);
            }
        }
        changed_.notify_all();
        for (const auto& p : finished) {
            p->pasteboardFinishedWithDataProvider();
        }
        return true;
    }

    std::vector<std::shared_ptr<PasteboardDataProvider>> takeProvidersLocked() {
        std::vector<std::shared_ptr<PasteboardDataProvider>> providers;
        for (const auto& item : items_) {
            for (const auto& e : item.entries()) {
                if (e.provider &&
                    std::find(providers.begin(), providers.end(), e.provider) == providers.end()) {
                    providers.push_back(e.provider);
                }
            }
        }
        items_.clear();
        return providers;
    }

    std::shared_ptr<PasteboardDataProvider> providerForLocked(const std::string& type) {
        for (const auto& item : items_) {
            for (const auto& e : item.entries()) {
                if (e.type == type && e.provider) {
                    return e.provider;
                }
            }
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t count_ = 1;
    std::vector<PasteboardItem> items_;
    std::vector<std::vector<PasteboardItem>> ourWrites_;
    std::set<std::string> blocked_;
    std::set<std::string> refused_;
    std::map<std::string, int> reads_;
    std::function<void(const std::string&)> onRead_;
    bool failWrites_ = false;
    bool closing_ = false;
    int readers_ = 0;
};
