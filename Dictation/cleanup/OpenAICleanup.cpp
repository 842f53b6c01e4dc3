#include "Dictation/cleanup/OpenAICleanup.h"

#include <memory>

#include "Dictation/cleanup/Pending.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/OpenAIResponses.h"

OpenAICleanup::OpenAICleanup(KeySource apiKey, CloudTransport& transport, LogSink log,
                             BodyBuilder body, double timeout, std::string label,
                             TaskQueue& background, std::string endpoint)
    : apiKey_(std::move(apiKey)),
      transport_(transport),
      log_(std::move(log)),
      body_(std::move(body)),
      timeout_(timeout),
      label_(std::move(label)),
      background_(background),
      endpoint_(std::move(endpoint)) {}

CancelOperation OpenAICleanup::clean(const std::string& text, Done done) {
    auto pending = std::make_shared<Pending>();
    background_.async([pending, text, done = std::move(done), apiKey = apiKey_,
                       &transport = transport_, log = log_, body = body_, timeout = timeout_,
                       label = label_, endpoint = endpoint_]() mutable {
        const std::optional<std::string> key = apiKey();
        if (!key || key->empty()) {
            log(label + " provider=openai: no API key loaded");
            done(std::nullopt);
            return;
        }
        const CloudRequest request{endpoint, OpenAIResponses::headers(*key), body(text)};
        pending->sendUnlessCancelled([&] {
            return transport.send(
                request, timeout,
                [done, log, label](int status, std::optional<std::string> reply,
                                   std::optional<std::string> error) {
                    if (!error && status == 200 && reply) {
                        if (auto cleaned = OpenAIResponses::parseResponse(*reply)) {
                            done(std::move(cleaned));
                            return;
                        }
                        if (OpenAIResponses::isCutOff(*reply)) {
                            log(label + " provider=openai cut off: status=" +
                                std::to_string(status) + " reason=incomplete:max_output_tokens");
                            done(std::string(Cleanup::cutOffReply));
                            return;
                        }
                    }
                    const std::string reason =
                        error ? *error : OpenAIResponses::failureReason(reply);
                    log(label + " provider=openai failed: status=" + std::to_string(status) +
                        " reason=" + reason);
                    done(std::nullopt);
                });
        });
    });
    return [pending] { pending->cancel(); };
}
