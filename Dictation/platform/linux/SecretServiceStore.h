#pragma once

#include <optional>
#include <string>

#include "Dictation/platform/SecretStore.h"

// Secrets in the freedesktop Secret Service (gnome-keyring, KWallet …) through libsecret: one
// item per (service, account) in the default collection, with exactly those two attributes,
// so `secret-tool lookup service S account A` finds it. There is no fallback: without a
// Secret Service every call fails (after at most the library's D-Bus timeout).
class SecretServiceStore final : public SecretStore {
  public:
    bool exists(const std::string& service, const std::string& account) override;
    std::optional<std::string> read(const std::string& service,
                                    const std::string& account) override;
    bool add(const std::string& service, const std::string& account,
             const std::string& secret) override;
    void delete_(const std::string& service, const std::string& account) override;
};
