#pragma once

#include "Dictation/keys/APIKeyCache.h"
#include "Dictation/keys/APIKeyStore.h"

// The controller's view of the key store.
class APIKeyStoreCache final : public APIKeyCache {
  public:
    explicit APIKeyStoreCache(APIKeyStore& store) : store_(store) {}
    bool isLoaded() const override { return store_.isLoaded(); }
    std::optional<std::string> cachedKey(const std::string& account) const override {
        return store_.cachedKey(account);
    }
    std::optional<std::string> awaitKey(const std::string& account) override {
        return store_.awaitKey(account);
    }

  private:
    APIKeyStore& store_;
};
