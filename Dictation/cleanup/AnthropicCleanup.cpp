#include "Dictation/cleanup/AnthropicCleanup.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "Dictation/base/Log.h"
#include "Dictation/cleanup/HttpClient.h"
#include "Dictation/cleanup/Pending.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/Dispatch.h"

namespace {

// "error" → "type" of a JSON object body, else "-".
std::string errorType(const std::optional<std::string>& body) {
    if (!body) {
        return "-";
    }
    const auto json = nlohmann::json::parse(*body, nullptr, false);
    if (!json.is_object()) {
        return "-";
    }
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object()) {
        return "-";
    }
    const auto type = error->find("type");
    if (type == error->end() || !type->is_string()) {
        return "-";
    }
    return type->get<std::string>();
}

}  // namespace

AnthropicCleanup::AnthropicCleanup(KeySource apiKey, BodyBuilder body, double timeout,
                                   std::string label, const CloudContext& cloud)
    : apiKey_(std::move(apiKey)),
      body_(std::move(body)),
      timeout_(timeout),
      label_(std::move(label)),
      cloud_(cloud) {}

CancelOperation AnthropicCleanup::clean(const std::string& text, Done done) {
    auto pending = std::make_shared<PendingTask>();
    cloud_.background.async([pending, text, done = std::move(done), apiKey = apiKey_, body = body_,
                             timeout = timeout_, label = label_, &cloud = cloud_]() mutable {
        const std::optional<std::string> key = apiKey();
        if (!key || key->empty()) {
            log(label + ": no API key loaded");
            done(std::nullopt);
            return;
        }
        CloudRequest request{cloud.anthropicEndpoint,
                             {{"x-api-key", *key},
                              {"anthropic-version", std::string(Cleanup::apiVersion)},
                              {"content-type", "application/json"}},
                             body(text)};
        pending->sendUnlessCancelled([&] {
            return cloud.http.post(request, timeout, [done, label](HttpResult result) {
                if (!result.errorCode && result.status == 200 && result.body) {
                    if (auto cleaned = Cleanup::parseResponse(*result.body)) {
                        done(std::move(cleaned));
                        return;
                    }
                    if (Cleanup::isCutOff(*result.body)) {
                        log(label + " cut off: stop_reason=max_tokens");
                        done(std::string(Cleanup::cutOffReply));
                        return;
                    }
                }
                const std::string detail = result.errorCode ? result.errorDescription.value_or("-")
                                                            : errorType(result.body);
                log(label + " failed: status=" + std::to_string(result.status) +
                    " error=" + detail);
                done(std::nullopt);
            });
        });
    });
    return [pending] { pending->cancel(); };
}
