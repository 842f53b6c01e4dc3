#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/OpenAIResponses.h"

TEST(OpenAIResponses, RequestAndHeaders) {
    EXPECT_EQ(OpenAIResponses::model, "gpt-6-luna");
    EXPECT_TRUE(OpenAIResponses::endpoint.starts_with("https://"));
    EXPECT_TRUE(OpenAIResponses::endpoint.ends_with("/v1/responses"));
    EXPECT_EQ(OpenAIResponses::headers("sk-1"),
              (std::map<std::string, std::string>{{"Authorization", "Bearer sk-1"},
                                                  {"Content-Type", "application/json"}}));
    const std::string body = OpenAIResponses::requestBody("hi");
    EXPECT_TRUE(body.starts_with(
        R"({"input":"<transcript>hi</transcript>","instructions":"You are a transcription cleanup)"))
        << body;
    EXPECT_TRUE(body.ends_with(R"(output nothing.","max_output_tokens":64,"model":"gpt-6-luna",)"
                               R"("reasoning":{"effort":"none"},"store":false})"))
        << body;
    EXPECT_EQ(nlohmann::json::parse(body)["instructions"], std::string(Cleanup::systemPrompt));
}

TEST(OpenAIResponses, ParseResponse) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"message text",
         R"({"status":"completed","output":[{"type":"reasoning","content":[]},)"
         R"({"type":"message","content":[{"type":"output_text","text":" Hello"},)"
         R"({"type":"output_text","text":" world. "}]}]})",
         "Hello world."},
        {"two messages",
         R"({"status":"completed","output":[)"
         R"({"type":"message","content":[{"type":"output_text","text":"a"}]},)"
         R"({"type":"message","content":[{"type":"output_text","text":"b"}]}]})",
         "ab"},
        {"parts without text skipped",
         R"({"status":"completed","output":[{"type":"message","content":[)"
         R"({"type":"output_text"},{"type":"output_text","text":3},{"type":"other","text":"x"},)"
         R"({"type":"output_text","text":"ok"}]}]})",
         "ok"},
        {"no messages is empty", R"({"status":"completed","output":[]})", ""},
        {"content not an array of objects contributes nothing",
         R"({"status":"completed","output":[{"type":"message","content":["x"]},)"
         R"({"type":"message","content":"x"},)"
         R"({"type":"message","content":[{"type":"output_text","text":"kept"}]}]})",
         "kept"},
        {"refusal",
         R"({"status":"completed","output":[{"type":"message","content":[)"
         R"({"type":"output_text","text":"Sure"},{"type":"refusal","refusal":"no"}]}]})",
         std::nullopt},
        {"incomplete",
         R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},)"
         R"("output":[{"type":"message","content":[{"type":"output_text","text":"par"}]}]})",
         std::nullopt},
        {"no status", R"({"output":[]})", std::nullopt},
        {"status not a string", R"({"status":1,"output":[]})", std::nullopt},
        {"output not an array", R"({"status":"completed","output":{}})", std::nullopt},
        {"output item not an object", R"({"status":"completed","output":[1]})", std::nullopt},
        {"not JSON", "oops", std::nullopt},
        {"array", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenAIResponses::parseResponse(c.body), c.text) << c.name;
    }
}

TEST(OpenAIResponses, IsCutOff) {
    EXPECT_TRUE(OpenAIResponses::isCutOff(
        R"({"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"}})"));
    EXPECT_FALSE(OpenAIResponses::isCutOff(
        R"({"status":"incomplete","incomplete_details":{"reason":"content_filter"}})"));
    EXPECT_FALSE(OpenAIResponses::isCutOff(R"({"incomplete_details":"max_output_tokens"})"));
    EXPECT_FALSE(OpenAIResponses::isCutOff(R"({"incomplete_details":null})"));
    EXPECT_FALSE(OpenAIResponses::isCutOff("nope"));
}

TEST(OpenAIResponses, FailureReasonIsShortAndSafe) {
    struct Case {
        std::optional<std::string> body;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "unparsed"},
        {"<html>", "unparsed"},
        {"[1]", "unparsed"},
        {R"({"error":{"code":"rate_limit_exceeded","type":"requests"}})",
         "error:rate_limit_exceeded"},
        {R"({"error":{"code":null,"type":"invalid_request_error"}})",
         "error:invalid_request_error"},
        {R"({"error":{"code":"","type":"server_error"}})", "error:server_error"},
        {R"({"error":{"code":"bad code/with spaces"}})", "error:badcodewithspaces"},
        {R"({"error":{"code":"caf\u00e9-\u2603-\u0663"}})", "error:caf\u00e9--\u0663"},
        {R"({"error":{"code":")" + std::string(60, 'x') + R"("}})",
         "error:" + std::string(40, 'x')},
        {R"({"error":{"code":"a/b c)" + std::string(50, 'y') + R"("}})",
         "error:abc" + std::string(35, 'y')},  // 40 characters first, then the filter
        {R"({"error":{"code":"///"},"status":"failed"})", "status:failed"},
        {R"({"error":"string","incomplete_details":{"reason":"max_output_tokens"}})",
         "incomplete:max_output_tokens"},
        {R"({"status":"completed","output":[{"type":"other","content":[{"type":"refusal"}]}]})",
         "refusal"},
        {R"({"status":"in progress"})", "status:inprogress"},
        {R"({"status":5})", "unparsed"},
        {R"({})", "unparsed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpenAIResponses::failureReason(c.body), c.reason) << c.body.value_or("(none)");
    }
}
