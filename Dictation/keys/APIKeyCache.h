#pragma once

#include <optional>
#include <string>

// The process-wide cache of the two cloud API keys, by account ("anthropic", "openai").
class APIKeyCache {
  public:
    virtual ~APIKeyCache() = default;
    // The cache has finished loading from the Secret Service.
    virtual bool isLoaded() const = 0;
    // The cached key, without waiting; nothing when it is absent or not loaded yet.
    virtual std::optional<std::string> cachedKey(const std::string& account) const = 0;
    // The key, waiting at most 3 s for the cache to load (never on the main thread).
    virtual std::optional<std::string> awaitKey(const std::string& account) = 0;
};
