#include "Dictation/keys/APIKeyStore.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Dictation/base/Log.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/Text.h"

namespace {

// How often awaitKey looks whether the preload has finished.
constexpr std::int64_t awaitPollMs = 5;

std::vector<std::string> providerAccounts() {
    std::vector<std::string> accounts;
    accounts.reserve(cloudProviders.size());
    for (const CleanupEngine engine : cloudProviders) {
        accounts.push_back(*keyAccount(engine));
    }
    return accounts;
}

}  // namespace

std::shared_ptr<APIKeyStore> APIKeyStore::make(Setup setup) {
    return std::make_shared<APIKeyStore>(Token{}, std::move(setup));
}

TaskQueue& APIKeyStore::sharedSecretStoreQueue() {
    static SerialQueue queue("keychain-settings");
    return queue;
}

APIKeyStore::APIKeyStore(Token, Setup setup)
    : secrets_(std::move(setup.secrets)),
      service_(serviceName(setup.applicationID)),
      main_(*setup.main),
      userInitiated_(*setup.userInitiated),
      secretStoreQueue_(setup.secretStoreQueue ? *setup.secretStoreQueue
                                               : sharedSecretStoreQueue()),
      clock_(&main_.clock()) {}

std::string APIKeyStore::serviceName(const std::string& applicationID) {
    return applicationID.empty() ? fallbackService : applicationID;
}

void APIKeyStore::preload() {
    std::int64_t startGeneration = 0;
    {
        std::lock_guard lock(mutex_);
        startGeneration = generation_;
        ++loading_;
    }
    userInitiated_.async([self = shared_from_this(), startGeneration] {
        std::map<std::string, std::optional<std::string>> found;
        for (const auto& account : providerAccounts()) {
            found[account] = self->read(account);
        }
        self->finishPreload(startGeneration, found);
    });
}

void APIKeyStore::finishPreload(std::int64_t startGeneration,
                                const std::map<std::string, std::optional<std::string>>& found) {
    {
        std::lock_guard lock(mutex_);
        // A save or delete made while the preload read is newer: keep it, drop what was read.
        if (generation_ == startGeneration) {
            for (const auto& [account, key] : found) {
                if (key) {
                    keys_[account] = *key;
                } else {
                    keys_.erase(account);
                }
            }
        }
    }
    std::vector<std::string> items;
    for (const auto& account : providerAccounts()) {
        items.push_back(account + " key " + (found.at(account) ? "present" : "absent"));
    }
    log("keychain cache loaded off main (" + Text::join(items, ", ") + ")");
    std::lock_guard lock(mutex_);
    --loading_;
}

std::optional<std::string> APIKeyStore::cachedKey(const std::string& account) const {
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(account);
    return it == keys_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> APIKeyStore::awaitKey(const std::string& account) {
    const std::int64_t deadline = clock_->nowMs() + awaitLimitMs;
    while (!isLoaded()) {
        const std::int64_t remaining = deadline - clock_->nowMs();
        if (remaining <= 0) {
            break;
        }
        clock_->sleepMs(std::min(remaining, awaitPollMs));
    }
    return cachedKey(account);
}

bool APIKeyStore::isLoaded() const {
    std::lock_guard lock(mutex_);
    return loading_ == 0;
}

bool APIKeyStore::exists(const std::string& account) {
    return secrets_->exists(service_, account);
}

std::optional<std::string> APIKeyStore::read(const std::string& account) {
    auto data = secrets_->read(service_, account);
    if (!data || Text::valid(*data) != *data) {
        return std::nullopt;
    }
    return data;
}

void APIKeyStore::delete_(const std::string& account) {
    secrets_->delete_(service_, account);
    forget(account);
}

void APIKeyStore::forget(const std::string& account) {
    std::lock_guard lock(mutex_);
    keys_.erase(account);
    ++generation_;
}

bool APIKeyStore::save(const std::string& key, const std::string& account) {
    delete_(account);
    const bool added = secrets_->add(service_, account, key);
    std::lock_guard lock(mutex_);
    if (added) {
        keys_[account] = key;
    } else {
        keys_.erase(account);
    }
    ++generation_;
    return added;
}

void APIKeyStore::saveAPIKey(const std::string& input, CleanupEngine engine,
                             const std::string& source, std::function<void(bool ok)> completion) {
    const std::string key = Text::trim(input);
    const auto account = keyAccount(engine);
    if (key.empty() || !account) {
        completion(false);
        return;
    }
    secretStoreQueue_.async([self = shared_from_this(), key, account = *account, engine, source,
                             completion = std::move(completion)] {
        const bool ok = self->save(key, account);
        self->main_.async([self, ok, engine, source, completion] {
            log(source + ": provider=" + rawValue(engine) + " API key " +
                (ok ? "saved to " : "FAILED to save to ") +
                std::string(PlatformWords::here().keyStore));
            self->changes_.set(self->changes_.get() + 1);
            if (ok) {
                std::function<void(CleanupEngine)> ask;
                {
                    std::lock_guard lock(self->mutex_);
                    ask = self->ask_;
                }
                if (ask) {
                    ask(engine);
                }
            }
            completion(ok);
        });
    });
}

void APIKeyStore::removeAPIKey(CleanupEngine engine,
                               std::function<void(bool stillPresent)> completion) {
    const auto account = keyAccount(engine);
    if (!account) {
        completion(false);
        return;
    }
    secretStoreQueue_.async([self = shared_from_this(), account = *account, engine,
                             completion = std::move(completion)] {
        self->delete_(account);
        const bool stillPresent = self->exists(account);
        self->main_.async([self, stillPresent, engine, completion] {
            completion(stillPresent);
            log("settings: provider=" + rawValue(engine) + " API key " +
                (stillPresent ? "FAILED to remove from " : "removed from ") +
                std::string(PlatformWords::here().keyStore));
            self->changes_.set(self->changes_.get() + 1);
        });
    });
}

Subscription APIKeyStore::observeKeys(std::function<void()> observer) {
    return changes_.subscribe([observer = std::move(observer)](std::int64_t) { observer(); });
}

void APIKeyStore::setAskCloudConfirmation(std::function<void(CleanupEngine)> ask) {
    std::lock_guard lock(mutex_);
    ask_ = std::move(ask);
}
