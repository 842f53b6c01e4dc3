#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dictation/platform/SecretStore.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"
#include "DictationKit/Subscription.h"

// The two cloud API keys: kept in the secret store under (service, account), with an
// in-memory cache that the running system reads instead of the store. The cache is filled in
// the background at start (`preload`) and follows every save and delete made here.
//
// The process makes one instance at start and hands it to whoever needs keys. A key never
// reaches a log line: the lines name only the source, the engine and the outcome.
class APIKeyStore : public std::enable_shared_from_this<APIKeyStore> {
  public:
    // The service used when the application has no identifier.
    static inline const std::string fallbackService = "app.talvex.mac";
    // How long awaitKey waits for the preload.
    static constexpr std::int64_t awaitLimitMs = 3000;

    struct Setup {
        std::shared_ptr<SecretStore> secrets;
        // The application identifier; empty gives `fallbackService`.
        std::string applicationID;
        MainQueue* main = nullptr;
        // The global user-initiated queue: the preload runs there.
        TaskQueue* userInitiated = nullptr;
        // The "keychain-settings" queue; none: the process-wide one.
        TaskQueue* secretStoreQueue = nullptr;
    };
    static std::shared_ptr<APIKeyStore> make(Setup setup);
    // The process-wide serial "keychain-settings" queue, created on first use.
    static TaskQueue& sharedSecretStoreQueue();

    // The service of the items for an application identifier.
    static std::string serviceName(const std::string& applicationID);

    const std::string& service() const { return service_; }
    // The serial queue on which windows and start-up checks do their secret-store work.
    TaskQueue& secretStoreQueue() { return secretStoreQueue_; }

    // Main thread, once at start: fills the cache in the background and logs what it found.
    void preload();
    // The cached key, without waiting. Any thread.
    std::optional<std::string> cachedKey(const std::string& account) const;
    // Waits up to 3.0 s for the preload, then answers from the cache. Not on the main thread.
    std::optional<std::string> awaitKey(const std::string& account);
    // Whether the preload has finished (or never started). Any thread.
    bool isLoaded() const;

    // Straight to the secret store; they block, so never on the main thread.
    bool exists(const std::string& account);
    std::optional<std::string> read(const std::string& account);
    // Replaces the item (delete, then add); the cache follows. Whether the add worked.
    bool save(const std::string& key, const std::string& account);
    void delete_(const std::string& account);

    // Main thread. Trims `input`; an empty key completes with false at once and touches
    // nothing. Otherwise saves on the secret-store queue, then on the main queue: logs, tells the
    // keys' observers, asks for the engine's cloud confirmation when saved, completes with `ok`.
    void saveAPIKey(const std::string& input, CleanupEngine engine, const std::string& source,
                    std::function<void(bool ok)> completion);
    // Main thread. Deletes on the secret-store queue, then on the main queue: completes with
    // whether the item is still there, logs, tells the keys' observers.
    void removeAPIKey(CleanupEngine engine, std::function<void(bool stillPresent)> completion);

    // Main thread. `observer` is called on the main thread after every save and remove made
    // through saveAPIKey and removeAPIKey, whatever their outcome, while the token lives.
    [[nodiscard]] Subscription observeKeys(std::function<void()> observer);

    // Called on the main thread after a key was saved through saveAPIKey; start-up installs
    // the controller's cloud confirmation here. Until then nothing happens.
    void setAskCloudConfirmation(std::function<void(CleanupEngine)> ask);

    // Tests: how long awaitKey waits is measured on this clock (default: the main queue's).
    void setClock(Clock& clock) { clock_ = &clock; }

  private:
    struct Token {};

  public:
    APIKeyStore(Token, Setup setup);

  private:
    void forget(const std::string& account);
    void finishPreload(std::int64_t startGeneration,
                       const std::map<std::string, std::optional<std::string>>& found);

    std::shared_ptr<SecretStore> secrets_;
    std::string service_;
    MainQueue& main_;
    TaskQueue& userInitiated_;
    TaskQueue& secretStoreQueue_;
    Clock* clock_;
    // How many saves and removes saveAPIKey and removeAPIKey have finished. Main thread only.
    Observable<std::int64_t> changes_{0};

    // Guards keys_, generation_, loading_ and ask_; never held across a secret-store call.
    mutable std::mutex mutex_;
    std::map<std::string, std::string> keys_;
    std::int64_t generation_ = 0;
    int loading_ = 0;  // preloads entered and not yet left
    std::function<void(CleanupEngine)> ask_;
};
