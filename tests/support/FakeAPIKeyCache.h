#pragma once

#include <map>
#include <optional>
#include <string>

#include "Dictation/keys/APIKeyCache.h"

// A key cache whose contents the test sets; it never waits.
class FakeAPIKeyCache final : public APIKeyCache {
  public:
    bool isLoaded() const override { return loaded; }
    std::optional<std::string> cachedKey(const std::string& account) const override {
        if (!loaded) {
            return std::nullopt;
        }
        const auto it = keys.find(account);
        return it == keys.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> awaitKey(const std::string& account) override {
        return cachedKey(account);
    }

    bool loaded = true;
    std::map<std::string, std::string> keys;
};
