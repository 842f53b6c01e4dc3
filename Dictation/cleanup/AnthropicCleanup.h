#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Dictation/cleanup/CloudContext.h"
#include "DictationKit/CleanupProvider.h"

// Cleans (or writes) a text with Anthropic's Messages API and the user's key. Every failure ends
// in `done` with nothing after one log line; a reply cut off at its token limit ends in
// Cleanup::cutOffReply. Nothing is retried.
class AnthropicCleanup final : public CleanupProvider {
  public:
    using KeySource = std::function<std::optional<std::string>()>;
    using BodyBuilder = std::function<std::string(const std::string&)>;

    AnthropicCleanup(KeySource apiKey, BodyBuilder body, double timeout, std::string label,
                     const CloudContext& cloud);
    CancelOperation clean(const std::string& text, Done done) override;

  private:
    KeySource apiKey_;
    BodyBuilder body_;
    double timeout_;
    std::string label_;
    const CloudContext& cloud_;
};
