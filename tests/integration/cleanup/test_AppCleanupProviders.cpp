#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "Dictation/cleanup/AppCleanupProviders.h"
#include "Dictation/cleanup/HttpClient.h"
#include "Dictation/cleanup/OnDeviceServiceAdapter.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/OpenAIResponses.h"
#include "DictationKit/Write.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"

namespace {

struct Keys final : APIKeyCache {
    bool isLoaded() const override { return true; }
    std::optional<std::string> cachedKey(const std::string& account) const override {
        return "key-" + account;
    }
    std::optional<std::string> awaitKey(const std::string& account) override {
        return "key-" + account;
    }
};

std::optional<std::string> cleanWith(CleanupProvider& provider, const std::string& text) {
    std::promise<std::optional<std::string>> got;
    provider.clean(text, [&](std::optional<std::string> out) { got.set_value(std::move(out)); });
    return got.get_future().get();
}

}  // namespace

// Each engine and use gets its provider: endpoint, key account, body and label.
TEST(AppCleanupProviders, BuildsTheProviderOfEachEngineAndUse) {
    LogCapture capture;
    MockHttpServer server;
    server.script("/v1/messages", {{"status", 500}, {"body", "{}"}});
    server.script("/v1/responses", {{"status", 500}, {"body", "{}"}});
    ThreadPool pool{"user-initiated", 2};
    ManualQueue utility;
    VirtualClock clock;
    HttpClient http{pool};
    CurlTransport transport{pool};
    CloudContext cloud{pool, http, transport, server.url("/v1/messages"),
                       server.url("/v1/responses")};
    OnDeviceRuntime runtime{std::make_shared<NoOnDeviceModel>(), pool, utility, clock};
    Keys keys;
    AppCleanupProviders providers(keys, cloud, runtime);

    EXPECT_EQ(cleanWith(*providers.cleanupProvider(CleanupEngine::claude), "hello"), std::nullopt);
    EXPECT_EQ(cleanWith(*providers.cleanupProvider(CleanupEngine::openai), "hello"), std::nullopt);
    EXPECT_EQ(cleanWith(*providers.writeProvider(CleanupEngine::claude), "a list"), std::nullopt);
    EXPECT_EQ(cleanWith(*providers.writeProvider(CleanupEngine::openai), "a list"), std::nullopt);
    EXPECT_EQ(cleanWith(*providers.cleanupProvider(CleanupEngine::off), "hello"), std::nullopt);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["headers"]["x-api-key"], "key-anthropic");
    EXPECT_EQ(requests[0]["body"], Cleanup::requestBody("hello"));
    EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer key-openai");
    EXPECT_EQ(requests[1]["body"], OpenAIResponses::requestBody("hello"));
    EXPECT_EQ(requests[2]["body"], Write::anthropicBody(HotkeyMode::write, "a list"));
    EXPECT_EQ(requests[3]["body"], Write::openAIBody(HotkeyMode::write, "a list"));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "cleanup failed: status=500 error=-",
                                   "cleanup provider=openai failed: status=500 reason=unparsed",
                                   "write failed: status=500 error=-",
                                   "write provider=openai failed: status=500 reason=unparsed",
                                   "on-device cleanup: On-device cleanup needs a local model"}));
    OnDeviceServiceAdapter service(runtime);
    EXPECT_EQ(service.availability(), OnDeviceAvailability::unsupported);
    EXPECT_EQ(service.contextSize(), 4096);
}

// A cleanup request lives on a little past the runner's 3 s limit, so that a reply that is too
// late ends as the runner's timeout ("took longer than 3 s"), not as a transport error that
// races the runner's timer to the finish.
TEST(AppCleanupProviders, ARequestOutlivesTheRunnersLimit) {
    MockHttpServer server;
    const std::string reply = nlohmann::json{
        {"content", {{{"type", "text"}, {"text", "Hello."}}}},
        {"stop_reason",
         "end_turn"}}.dump();
    const auto late = static_cast<int>(Cleanup::timeout * 1000) + 200;
    server.script("/v1/messages", {{"delay_ms", late}, {"body", reply}});
    ThreadPool pool{"user-initiated", 2};
    ManualQueue utility;
    VirtualClock clock;
    HttpClient http{pool};
    CurlTransport transport{pool};
    CloudContext cloud{pool, http, transport, server.url("/v1/messages"),
                       server.url("/v1/responses")};
    OnDeviceRuntime runtime{std::make_shared<NoOnDeviceModel>(), pool, utility, clock};
    Keys keys;
    AppCleanupProviders providers(keys, cloud, runtime);
    ASSERT_GT(AppCleanupProviders::requestGrace * 1000, 200 + 100);

    EXPECT_EQ(cleanWith(*providers.cleanupProvider(CleanupEngine::claude), "hello"), "Hello.");
}
