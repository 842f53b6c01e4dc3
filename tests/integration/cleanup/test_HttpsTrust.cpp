// The HTTP client against a real HTTPS server on this machine whose certificate comes from an
// authority made by the test: it is trusted only through the authorities the user names
// ($SSL_CERT_FILE, $SSL_CERT_DIR), an untrusted server leaves the raw words with the failure in
// the log, and a request that carries a key follows no redirect.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestCertificates.h"

namespace {

const std::string secretKey = "sk-ant-TEST-0123456789-SECRET";
const std::string untrusted = "SSL peer certificate or SSH remote key was not OK";

std::string anthropicReply(const std::string& text) {
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}},
                          {"stop_reason", "end_turn"}}
        .dump();
}

std::string openAIReply(const std::string& text) {
    return nlohmann::json{
        {"status", "completed"},
        {"output",
         {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", text}}}}}}}}
        .dump();
}

std::string rawBody(const std::string& text) {
    return std::string(Cleanup::requestBody(text));
}

// The one completion of a provider.
std::optional<std::string> cleanWith(CleanupProvider& provider, const std::string& text) {
    std::promise<std::optional<std::string>> result;
    provider.clean(text, [&result](std::optional<std::string> cleaned) {
        result.set_value(std::move(cleaned));
    });
    return result.get_future().get();
}

class HttpsTrust : public ::testing::Test {
  protected:
    std::vector<std::string> lines() { return capture.lines(); }

    AnthropicCleanup anthropic() {
        return AnthropicCleanup([] { return secretKey; }, rawBody, 3.0, "cleanup", cloud);
    }
    OpenAICleanup openai() {
        return OpenAICleanup([] { return secretKey; }, transport,
                             [](const std::string& l) { log(l); }, OpenAIResponses::requestBody,
                             3.0, "cleanup", pool, cloud.openaiEndpoint);
    }
    HttpResult post(const std::string& url) {
        std::promise<HttpResult> result;
        http.post(CloudRequest{url, {{"x-api-key", secretKey}}, "{}"}, 3.0,
                  [&result](HttpResult r) { result.set_value(std::move(r)); });
        return result.get_future().get();
    }
    void expectNoKeyInLog() {
        for (const auto& line : lines()) {
            EXPECT_EQ(line.find(secretKey), std::string::npos) << line;
        }
    }

    // No authorities of the user's unless a test names them.
    ScopedEnvironment noCertFile{"SSL_CERT_FILE", std::nullopt};
    ScopedEnvironment noCertDir{"SSL_CERT_DIR", std::nullopt};
    TestCertificates certificates;
    MockHttpServer server{certificates.server("loopback", "IP:127.0.0.1,DNS:localhost")};
    LogCapture capture;
    ThreadMainQueue main;  // outlives the pool, whose late completions may still queue work on it
    ThreadPool pool{"user-initiated", 2};
    HttpClient http{pool};
    CurlTransport transport{pool};
    CloudContext cloud{pool, http, transport, server.url("/v1/messages"),
                       server.url("/v1/responses")};
};

TEST_F(HttpsTrust, TheServerIsTrustedOnlyThroughTheAuthoritiesTheUserNames) {
    const TestCertificates stranger;
    MockHttpServer otherName{certificates.server("elsewhere", "DNS:example.invalid")};
    server.script("/v1/messages", {{"status", 200}, {"body", "{}"}});
    otherName.script("/v1/messages", {{"status", 200}, {"body", "{}"}});
    struct Case {
        std::string name;
        std::optional<std::string> certFile;
        std::optional<std::string> certDir;
        std::string url;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"no authority named", std::nullopt, std::nullopt, server.url("/v1/messages"), false},
        {"an empty name", "", "", server.url("/v1/messages"), false},
        {"another authority", stranger.authorityFile().string(), std::nullopt,
         server.url("/v1/messages"), false},
        {"a folder of another authority", std::nullopt, stranger.authorityFolder().string(),
         server.url("/v1/messages"), false},
        {"the authority's file", certificates.authorityFile().string(), std::nullopt,
         server.url("/v1/messages"), true},
        {"the authority's folder", std::nullopt, certificates.authorityFolder().string(),
         server.url("/v1/messages"), true},
        {"a certificate for another host", certificates.authorityFile().string(), std::nullopt,
         otherName.url("/v1/messages"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment certFile("SSL_CERT_FILE", c.certFile);
        const ScopedEnvironment certDir("SSL_CERT_DIR", c.certDir);
        const HttpResult result = post(c.url);
        if (c.trusted) {
            EXPECT_EQ(result.status, 200);
            EXPECT_EQ(result.body.value_or(""), "{}");
            EXPECT_FALSE(result.errorCode);
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.errorCode.value_or(""), "curl 60");
            EXPECT_EQ(result.errorDescription.value_or(""), untrusted);
        }
    }
    // Only the trusted exchanges reached a server.
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(otherName.requests().empty());
}

TEST_F(HttpsTrust, AnUntrustedServerLeavesTheRawWordsAndTheLogNamesTheFailure) {
    server.script("/v1/messages",
                  {{"status", 200}, {"body", anthropicReply("Send it Wednesday.")}});
    server.script("/v1/responses", {{"status", 200}, {"body", openAIReply("Send it Wednesday.")}});
    const std::string raw = "send it tuesday no wait wednesday";
    struct Case {
        std::optional<std::string> certFile;
        std::string text;
        std::optional<CleanupSkip> skip;
        std::string outcome;  // how the runner's line begins
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {std::nullopt,
         raw,
         CleanupSkip::failed,
         "cleanup error ",
         {"cleanup failed: status=0 error=" + untrusted,
          "cleanup provider=openai failed: status=0 reason=curl 60"}},
        {certificates.authorityFile().string(),
         "Send it Wednesday.",
         std::nullopt,
         "cleanup ok ",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certFile.value_or("no authority named"));
        const ScopedEnvironment certFile("SSL_CERT_FILE", c.certFile);
        capture.clear();
        // The whole cleanup on a real-time main queue, as the application runs it.
        std::promise<std::tuple<std::string, std::string, std::optional<CleanupSkip>>> result;
        auto provider = std::make_shared<AnthropicCleanup>(anthropic());
        main.async([&] {
            CleanupRunner::run(
                main, raw, provider, 3.0,
                [&](std::string text, std::string line, std::optional<CleanupSkip> skip) {
                    result.set_value({std::move(text), std::move(line), skip});
                });
        });
        const auto [text, line, skip] = result.get_future().get();
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(skip, c.skip);
        EXPECT_EQ(line.rfind(c.outcome, 0), 0u) << line;

        auto viaOpenAI = openai();
        EXPECT_EQ(cleanWith(viaOpenAI, raw),
                  c.skip ? std::nullopt : std::optional<std::string>("Send it Wednesday."));
        EXPECT_EQ(lines(), c.lines);
    }
    expectNoKeyInLog();
}

TEST_F(HttpsTrust, ARequestThatCarriesAKeyFollowsNoRedirect) {
    const ScopedEnvironment trust("SSL_CERT_FILE", certificates.authorityFile().string());
    MockHttpServer plain;
    for (const std::string path : {"/v1/messages", "/v1/responses"}) {
        plain.script(path, {{"status", 200}, {"body", anthropicReply("Moved.")}});
    }
    server.script("/moved", {{"status", 200}, {"body", anthropicReply("Moved.")}});
    struct Case {
        std::string name;
        int status;
        std::string location;
    };
    const std::vector<Case> cases{
        {"302 to plain http", 302, plain.url("/v1/messages")},
        {"307 to plain http", 307, plain.url("/v1/messages")},
        {"308 to plain http", 308, plain.url("/v1/responses")},
        {"302 to https", 302, server.url("/moved")},
        {"307 to https", 307, server.url("/moved")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json redirect{
            {"status", c.status}, {"headers", {{"Location", c.location}}}, {"body", ""}};
        server.script("/v1/messages", redirect);
        server.script("/v1/responses", redirect);
        capture.clear();

        const HttpResult result = post(server.url("/v1/messages"));
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.errorCode);

        auto viaAnthropic = anthropic();
        EXPECT_EQ(cleanWith(viaAnthropic, "hello"), std::nullopt);
        auto viaOpenAI = openai();
        EXPECT_EQ(cleanWith(viaOpenAI, "hello"), std::nullopt);
        const auto logged = lines();
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_EQ(logged[0], "cleanup failed: status=" + std::to_string(c.status) + " error=-");
        EXPECT_EQ(logged[1].rfind("cleanup provider=openai failed: status=" +
                                      std::to_string(c.status) + " reason=",
                                  0),
                  0u)
            << logged[1];
    }
    EXPECT_TRUE(plain.requests().empty());
    for (const auto& request : server.requests()) {
        EXPECT_NE(request["path"], "/moved");
    }
    EXPECT_EQ(server.requests().size(), cases.size() * 3);
    expectNoKeyInLog();
}

}  // namespace
