#pragma once

#include <optional>
#include <string>

// A store of secrets addressed by (service, account): the home of the API keys. Calls may block
// on the store, so they are never made on the main thread.
class SecretStore {
  public:
    virtual ~SecretStore() = default;

    // Whether an item exists. Any failure answers false.
    virtual bool exists(const std::string& service, const std::string& account) = 0;
    // The item's bytes, or nothing (missing item or any failure).
    virtual std::optional<std::string> read(const std::string& service,
                                            const std::string& account) = 0;
    // Adds an item holding `secret`; whether it was added.
    virtual bool add(const std::string& service, const std::string& account,
                     const std::string& secret) = 0;
    // Removes the item if there is one; the outcome is not reported.
    virtual void delete_(const std::string& service, const std::string& account) = 0;
};
