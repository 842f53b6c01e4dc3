#pragma once

#include <functional>
#include <optional>
#include <string>

#include "DictationKit/CleanupProvider.h"

class TaskQueue;

// Cleans (or writes) a text with OpenAI's Responses API through a CloudTransport. Every failure
// ends in `done` with nothing after one log line; nothing is retried.
class OpenAICleanup final : public CleanupProvider {
  public:
    using KeySource = std::function<std::optional<std::string>()>;
    using LogSink = std::function<void(const std::string&)>;
    using BodyBuilder = std::function<std::string(const std::string&)>;

    OpenAICleanup(KeySource apiKey, CloudTransport& transport, LogSink log, BodyBuilder body,
                  double timeout, std::string label, TaskQueue& background, std::string endpoint);
    CancelOperation clean(const std::string& text, Done done) override;

  private:
    KeySource apiKey_;
    CloudTransport& transport_;
    LogSink log_;
    BodyBuilder body_;
    double timeout_;
    std::string label_;
    TaskQueue& background_;
    std::string endpoint_;
};
