#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/OnDeviceAvailability.h"

// How one on-device reply is sampled: the default sampling with these two settings, and the
// flag that the cleanup's cancel sets (a model that can stops generating once it is set).
struct GenerationOptions {
    double temperature = 0.0;
    std::int64_t maximumResponseTokens = 0;
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

// One conversation bound to its instructions; it serves exactly one cleanup.
class OnDeviceSession {
  public:
    using Reply = std::function<void(std::optional<std::string> content,
                                     std::optional<std::string> errorDescription)>;
    virtual ~OnDeviceSession() = default;
    // Loads the model's resources ahead of a request.
    virtual void prewarm() = 0;
    // One reply to `prompt`: its content, or an error description. `reply` runs once, on any
    // thread.
    virtual void respond(const std::string& prompt, const GenerationOptions& options,
                         Reply reply) = 0;
};

// The on-device language model of the system, as far as the cleanup needs it.
class OnDeviceModel {
  public:
    virtual ~OnDeviceModel() = default;
    // Whether this system has on-device models at all.
    virtual bool osSupported() const = 0;
    // The model's own availability (available, or unavailable with a reason).
    virtual OnDeviceAvailability availability() const = 0;
    virtual bool supportsCurrentLocale() const = 0;
    // The model's context size in tokens, where the system tells it.
    virtual std::optional<std::int64_t> contextSize() const = 0;
    virtual std::shared_ptr<OnDeviceSession> makeSession(const std::string& instructions) = 0;
};

// Linux has no on-device language model: the engine resolves to unsupported.
class NoOnDeviceModel final : public OnDeviceModel {
  public:
    bool osSupported() const override { return false; }
    OnDeviceAvailability availability() const override { return OnDeviceAvailability::unsupported; }
    bool supportsCurrentLocale() const override { return false; }
    std::optional<std::int64_t> contextSize() const override { return std::nullopt; }
    std::shared_ptr<OnDeviceSession> makeSession(const std::string&) override { return nullptr; }
};
