#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Dictation/platform/LoginItem.h"

// A login item in memory; `failure` makes register and unregister fail with that reason.
class FakeLoginItem final : public LoginItem {
  public:
    bool isEnabled() override { return enabled; }
    std::optional<std::string> register_() override { return change(true); }
    std::optional<std::string> unregister() override { return change(false); }

    bool enabled = false;
    std::optional<std::string> failure;
    std::vector<std::string> calls;

  private:
    std::optional<std::string> change(bool on) {
        calls.push_back(on ? "register" : "unregister");
        if (failure) {
            return failure;
        }
        enabled = on;
        return std::nullopt;
    }
};
