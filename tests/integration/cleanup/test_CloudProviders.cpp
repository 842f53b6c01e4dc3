#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Dictation/cleanup/AnthropicCleanup.h"
#include "Dictation/cleanup/HttpClient.h"
#include "Dictation/cleanup/OpenAICleanup.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupRunner.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/OpenAIResponses.h"
#include "DictationKit/ThreadMainQueue.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"

namespace {

const std::string secretKey = "sk-ant-TEST-0123456789-SECRET";

// Collects the one completion of a provider.
struct Outcome {
    std::promise<std::optional<std::string>> promise;
    std::atomic<int> calls{0};
    CleanupProvider::Done done() {
        return [this](std::optional<std::string> text) {
            if (++calls == 1) {
                promise.set_value(std::move(text));
            }
        };
    }
    std::optional<std::string> wait() { return promise.get_future().get(); }
};

// A key source that blocks until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    std::optional<std::string> key() {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
        return secretKey;
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

std::string anthropicReply(const std::string& text, const std::string& stop = "end_turn") {
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}, {"stop_reason", stop}}
        .dump();
}

std::string openAIReply(const nlohmann::json& content, const std::string& status = "completed") {
    return nlohmann::json{{"status", status},
                          {"output", {{{"type", "message"}, {"content", content}}}}}
        .dump();
}

std::string rawBody(const std::string& text) {
    return std::string(Cleanup::requestBody(text));
}

}  // namespace

class CloudProviderTest : public ::testing::Test {
  protected:
    std::vector<std::string> lines() { return capture.lines(); }
    void expectNoKeyInLog() {
        for (const auto& line : capture.lines()) {
            EXPECT_EQ(line.find(secretKey), std::string::npos) << line;
        }
    }

    LogCapture capture;
    MockHttpServer server;
    ThreadMainQueue main;  // outlives the pool, whose late completions may still queue work on it
    ThreadPool pool{"user-initiated", 2};
    HttpClient http{pool};
    CurlTransport transport{pool};
    CloudContext cloud{pool, http, transport, server.url("/v1/messages"),
                       server.url("/v1/responses")};

    AnthropicCleanup anthropic(AnthropicCleanup::KeySource key, double timeout = 3.0) {
        return AnthropicCleanup(std::move(key), rawBody, timeout, "cleanup", cloud);
    }
    OpenAICleanup openai(OpenAICleanup::KeySource key, const std::string& label = "cleanup") {
        return OpenAICleanup(
            std::move(key), transport, [this](const std::string& l) { log(l); },
            OpenAIResponses::requestBody, 3.0, label, pool, cloud.openaiEndpoint);
    }
};

TEST_F(CloudProviderTest, AnthropicSendsTheRequestAndHandsBackTheText) {
    server.script("/v1/messages",
                  {{"status", 200}, {"body", anthropicReply(" Send it Wednesday. ")}});
    Outcome outcome;
    auto provider = anthropic([] { return secretKey; });
    provider.clean("send it tuesday no wait wednesday", outcome.done());
    EXPECT_EQ(outcome.wait(), "Send it Wednesday.");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["headers"]["x-api-key"], secretKey);
    EXPECT_EQ(requests[0]["headers"]["anthropic-version"], "2023-06-01");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(requests[0]["body"], Cleanup::requestBody("send it tuesday no wait wednesday"));
    EXPECT_TRUE(lines().empty());
}

TEST_F(CloudProviderTest, AnthropicFailuresEndInNothingAfterOneLine) {
    struct Case {
        const char* name;
        nlohmann::json response;
        std::optional<std::string> result;
        std::string line;
    };
    const Case cases[] = {
        {"overloaded",
         {{"status", 529}, {"body", R"({"error":{"type":"overloaded_error"}})"}},
         std::nullopt,
         "cleanup failed: status=529 error=overloaded_error"},
        {"unauthorised, no JSON",
         {{"status", 401}, {"body", "denied"}},
         std::nullopt,
         "cleanup failed: status=401 error=-"},
        {"200 with a body that does not parse",
         {{"status", 200}, {"body", "{}"}},
         std::nullopt,
         "cleanup failed: status=200 error=-"},
        {"refusal",
         {{"status", 200}, {"body", anthropicReply("No.", "refusal")}},
         std::nullopt,
         "cleanup failed: status=200 error=-"},
        {"cut off",
         {{"status", 200}, {"body", anthropicReply("Half", "max_tokens")}},
         std::string(Cleanup::cutOffReply),
         "cleanup cut off: stop_reason=max_tokens"},
    };
    for (const auto& c : cases) {
        capture.clear();
        server.script("/v1/messages", c.response);
        Outcome outcome;
        auto provider = anthropic([] { return secretKey; });
        provider.clean("hello there", outcome.done());
        EXPECT_EQ(outcome.wait(), c.result) << c.name;
        EXPECT_EQ(lines(), std::vector<std::string>{c.line}) << c.name;
    }
    expectNoKeyInLog();
}

TEST_F(CloudProviderTest, AnthropicWithoutAResponseLogsStatusZeroAndTheLibrarysDescription) {
    server.script("/v1/messages", {{"no_response", true}});
    Outcome outcome;
    auto provider = anthropic([] { return secretKey; });
    provider.clean("hello", outcome.done());
    EXPECT_EQ(outcome.wait(), std::nullopt);
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "cleanup failed: status=0 error=Server returned nothing (no headers, "
                           "no data)"});
}

TEST_F(CloudProviderTest, MissingKeyLogsOnceAndSendsNothing) {
    Outcome a;
    anthropic([] { return std::optional<std::string>{}; }).clean("hello", a.done());
    EXPECT_EQ(a.wait(), std::nullopt);
    Outcome o;
    openai([] { return std::optional<std::string>{""}; }, "write").clean("hello", o.done());
    EXPECT_EQ(o.wait(), std::nullopt);
    auto seen = lines();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"cleanup: no API key loaded",
                                              "write provider=openai: no API key loaded"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudProviderTest, CancelWhileTheKeyIsLoadingSendsNothing) {
    server.script("/v1/messages", {{"status", 200}, {"body", anthropicReply("x")}});
    server.script("/v1/responses", {{"status", 200}, {"body", openAIReply({})}});
    for (bool useOpenAI : {false, true}) {
        Gate gate;
        Outcome outcome;
        CancelOperation cancel;
        auto key = [&gate] { return gate.key(); };
        if (useOpenAI) {
            cancel = openai(key).clean("hello", outcome.done());
        } else {
            cancel = anthropic(key).clean("hello", outcome.done());
        }
        gate.waitEntered();
        cancel();
        gate.release();
        // Let the background task finish: a later task on a drained pool runs after it.
        std::promise<void> drained;
        pool.async([&] { drained.set_value(); });
        pool.async([] {});
        drained.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(outcome.calls.load(), 0);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(CloudProviderTest, OpenAIRepliesAndFailures) {
    struct Case {
        const char* name;
        nlohmann::json response;
        std::optional<std::string> result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"text",
         {{"status", 200}, {"body", openAIReply({{{"type", "output_text"}, {"text", "Hi."}}})}},
         "Hi.",
         {}},
        {"cut off",
         {{"status", 200},
          {"body",
           R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"}})"}},
         std::string(Cleanup::cutOffReply),
         {"cleanup provider=openai cut off: status=200 reason=incomplete:max_output_tokens"}},
        {"refusal",
         {{"status", 200},
          {"body", openAIReply({{{"type", "output_text"}, {"text", "Sure"}},
                                {{"type", "refusal"}, {"refusal", "no"}}})}},
         std::nullopt,
         {"cleanup provider=openai failed: status=200 reason=refusal"}},
        {"error code made safe",
         {{"status", 429},
          {"body", R"({"error":{"code":"rate limit / try again later, please wait a lot"}})"}},
         std::nullopt,
         {"cleanup provider=openai failed: status=429 "
          "reason=error:ratelimittryagainlaterpleasewai"}},
        {"transport error",
         {{"no_response", true}},
         std::nullopt,
         {"cleanup provider=openai failed: status=0 reason=curl 52"}},
    };
    for (const auto& c : cases) {
        capture.clear();
        server.script("/v1/responses", c.response);
        Outcome outcome;
        openai([] { return secretKey; }).clean("hello there", outcome.done());
        EXPECT_EQ(outcome.wait(), c.result) << c.name;
        EXPECT_EQ(lines(), c.lines) << c.name;
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer " + secretKey);
    EXPECT_EQ(requests[0]["body"], OpenAIResponses::requestBody("hello there"));
    expectNoKeyInLog();
}

// A whole cleanup on a real-time main queue: the runner, the Anthropic provider, the HTTP
// client and the local server.
TEST_F(CloudProviderTest, FullCleanupWithinAndBeyondTheTimeLimit) {
    struct Case {
        int delayMs;
        std::string text;
        std::optional<CleanupSkip> skip;
        std::string outcome;
    };
    const Case cases[] = {
        {0, "Send it Wednesday.", std::nullopt, "cleanup ok"},
        {4000, "send it tuesday no wait wednesday", CleanupSkip::timeout, "cleanup timeout"},
    };
    for (const auto& c : cases) {
        server.script("/v1/messages", {{"status", 200},
                                       {"body", anthropicReply("Send it Wednesday.")},
                                       {"delay_ms", c.delayMs}});
        std::promise<std::tuple<std::string, std::string, std::optional<CleanupSkip>>> result;
        auto provider = std::make_shared<AnthropicCleanup>([] { return secretKey; }, rawBody, 3.0,
                                                           "cleanup", cloud);
        main.async([&] {
            CleanupRunner::run(
                main, "send it tuesday no wait wednesday", provider, 3.0,
                [&](std::string text, std::string line, std::optional<CleanupSkip> skip) {
                    EXPECT_TRUE(main.isMain());
                    result.set_value({text, line, skip});
                });
        });
        const auto [text, line, skip] = result.get_future().get();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(skip, c.skip);
        EXPECT_EQ(line.rfind(c.outcome, 0), 0u) << line;
    }
}
