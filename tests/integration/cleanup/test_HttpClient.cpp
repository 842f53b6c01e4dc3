#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "Dictation/cleanup/HttpClient.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/MockHttpServer.h"

namespace {

struct Exchange {
    std::promise<HttpResult> promise;
    std::atomic<int> calls{0};
    std::function<void(HttpResult)> done() {
        return [this](HttpResult r) {
            if (++calls == 1) {
                promise.set_value(std::move(r));
            }
        };
    }
    HttpResult wait() { return promise.get_future().get(); }
};

CloudRequest request(const std::string& url) {
    return CloudRequest{
        url, {{"content-type", "application/json"}, {"x-test", "1"}}, R"({"hello":"wörld"})"};
}

}  // namespace

class HttpClientTest : public ::testing::Test {
  protected:
    MockHttpServer server;
    ThreadPool pool{"user-initiated", 2};
    HttpClient client{pool};
};

TEST_F(HttpClientTest, PostsHeadersAndBodyAndHandsBackStatusAndBody) {
    server.script("/v1/messages",
                  {{"status", 529}, {"body", R"({"error":{"type":"overloaded_error"}})"}});
    Exchange exchange;
    client.post(request(server.url("/v1/messages")), 3.0, exchange.done());
    const HttpResult result = exchange.wait();
    EXPECT_EQ(result.status, 529);
    EXPECT_EQ(result.body.value_or(""), R"({"error":{"type":"overloaded_error"}})");
    EXPECT_FALSE(result.errorCode);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["method"], "POST");
    EXPECT_EQ(seen[0]["path"], "/v1/messages");
    EXPECT_EQ(seen[0]["headers"]["x-test"], "1");
    EXPECT_EQ(seen[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(seen[0]["body"], R"({"hello":"wörld"})");
}

TEST_F(HttpClientTest, ReplySlowerThanTheTimeLimitFailsWithStatusZeroAndTheLibrarysTexts) {
    server.script("/slow", {{"status", 200}, {"body", "{}"}, {"delay_ms", 1500}});
    Exchange exchange;
    client.post(request(server.url("/slow")), 0.3, exchange.done());
    const HttpResult result = exchange.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorCode.value_or(""), "curl 28");
    EXPECT_EQ(result.errorDescription.value_or(""), "Timeout was reached");
}

TEST_F(HttpClientTest, ConnectionClosedMidBodyIsATransportFailure) {
    server.script("/cut",
                  {{"status", 200}, {"body", std::string(5000, 'x')}, {"truncate_after", 100}});
    Exchange exchange;
    client.post(request(server.url("/cut")), 3.0, exchange.done());
    const HttpResult result = exchange.wait();
    ASSERT_TRUE(result.errorCode);
    EXPECT_EQ(result.errorCode->rfind("curl ", 0), 0u);
}

TEST_F(HttpClientTest, CancelInFlightCompletesOnceWithAnError) {
    server.script("/slow", {{"status", 200}, {"body", "{}"}, {"delay_ms", 3000}});
    Exchange exchange;
    CancelOperation cancel = client.post(request(server.url("/slow")), 20.0, exchange.done());
    // Wait until the server has the request, then cancel it.
    for (int i = 0; i < 500 && server.requests().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel();
    cancel();
    const HttpResult result = exchange.wait();
    EXPECT_EQ(result.errorCode.value_or(""), "curl 42");
    EXPECT_EQ(exchange.calls.load(), 1);
}

TEST(HttpClient, CancelBeforeTheRequestLeavesNothingSent) {
    MockHttpServer server;
    server.script("/v1/responses", {{"status", 200}, {"body", "{}"}});
    ManualQueue queue;
    HttpClient client{queue};
    Exchange exchange;
    client.post(request(server.url("/v1/responses")), 3.0, exchange.done())();
    queue.runAll();
    EXPECT_EQ(exchange.wait().errorCode.value_or(""), "curl 42");
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, SecretsGoOnlyToHttpsOrLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.anthropic.com/v1/messages", true},
        {"HTTPS://api.openai.com/v1/responses", true},
        {"http://127.0.0.1:8080/v1/messages", true},
        {"http://localhost/v1", true},
        {"http://[::1]:9/x", true},
        {"http://api.anthropic.com/v1/messages", false},
        {"http://127.0.0.1.evil.example/x", false},
        {"http://user@127.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [url, safe] : cases) {
        EXPECT_EQ(isSafeForSecrets(url), safe) << url;
    }
}

TEST(HttpClient, UnsafeUrlFailsWithoutSending) {
    InlineQueue queue;
    HttpClient client{queue};
    Exchange exchange;
    client.post(request("http://example.invalid/v1/messages"), 3.0, exchange.done());
    const HttpResult result = exchange.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorCode.value_or(""), "curl 1");
}

TEST(CurlTransport, HandsBackTheCodeTextAsTheTransportError) {
    MockHttpServer server;
    server.script("/none", {{"no_response", true}});
    ThreadPool pool{"user-initiated", 1};
    CurlTransport transport{pool};
    std::promise<std::tuple<int, std::optional<std::string>, std::optional<std::string>>> got;
    transport.send(
        request(server.url("/none")), 3.0,
        [&](int status, std::optional<std::string> body, std::optional<std::string> error) {
            got.set_value({status, std::move(body), std::move(error)});
        });
    const auto [status, body, error] = got.get_future().get();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error.value_or(""), "curl 52");
}
