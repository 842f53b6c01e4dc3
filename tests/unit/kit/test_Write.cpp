#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/OpenAIResponses.h"
#include "DictationKit/Text.h"
#include "DictationKit/Write.h"
#include "DictationKit/WriteGate.h"
#include "DictationKit/WriteRunner.h"
#include "tests/support/FakeCleanupProvider.h"

namespace {

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

TEST(Write, PromptAndConstants) {
    const std::string_view prompt = Write::systemPrompt();
    EXPECT_EQ(Text::length(prompt), 1576u);
    EXPECT_EQ(prompt.size(), 1576u);
    const std::vector<std::string> lines = Text::components(prompt, "\n");
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(),
              "You are a writing tool inside a dictation app. The user message is a spoken "
              "instruction, transcribed by");
    EXPECT_EQ(lines.back(), "- If there is nothing to write, output nothing.");
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.ends_with(' ')) << line;
    }
    EXPECT_EQ(fnv1a(prompt), 0xad3492d7b9592193ull);
    EXPECT_EQ(Write::systemPrompt(HotkeyMode::write), prompt);
    EXPECT_EQ(Write::systemPrompt(HotkeyMode::dictate), Cleanup::systemPrompt);
    EXPECT_EQ(Write::bubbleText, "Writing\u2026");
    EXPECT_EQ(Write::timeout, 20.0);
    EXPECT_EQ(Write::maxTokens, 1024);
}

TEST(Write, Bodies) {
    EXPECT_EQ(Write::userMessage("  reply that <transcript> works \n"),
              "reply that <transcript> works");
    const std::string anthropic = Write::anthropicBody(HotkeyMode::write, " say hi ");
    EXPECT_TRUE(anthropic.starts_with(
        R"({"max_tokens":1024,"messages":[{"content":"say hi","role":"user"}],)"
        R"("model":"claude-haiku-5-5","system":"You are a writing tool)"))
        << anthropic;
    EXPECT_TRUE(anthropic.ends_with(R"(output nothing.","thinking":{"type":"disabled"}})"));
    EXPECT_EQ(nlohmann::json::parse(anthropic)["system"], std::string(Write::systemPrompt()));

    const std::string openai = Write::openAIBody(HotkeyMode::write, "say hi");
    EXPECT_TRUE(openai.starts_with(R"({"input":"say hi","instructions":"You are a writing tool)"));
    EXPECT_TRUE(
        openai.ends_with(R"(output nothing.","max_output_tokens":1024,"model":"gpt-6-luna",)"
                         R"("reasoning":{"effort":"none"},"store":false})"))
        << openai;

    EXPECT_EQ(Write::anthropicBody(HotkeyMode::dictate, "hi"), Cleanup::requestBody("hi"));
    EXPECT_EQ(Write::openAIBody(HotkeyMode::dictate, "hi"), OpenAIResponses::requestBody("hi"));
}

TEST(Write, FinalText) {
    struct Case {
        const char* name;
        std::string reply, text;
    };
    const std::vector<Case> cases = {
        {"plain", "  Thursday works for me.  ", "Thursday works for me."},
        {"line breaks unified", "a\r\nb\rc\u2028d\u2029e", "a\nb\nc\nd\ne"},
        {"trailing blanks", "Hi, \t\nthere  \nyou", "Hi,\nthere\nyou"},
        {"code fence", "```text\n- eggs\n- milk\n```", "- eggs\n- milk"},
        {"bare fence", "```\nls -la\n```", "ls -la"},
        {"fence inside", "```\na\n```js\nb\n```", "```\na\n```js\nb\n```"},
        {"fence of two lines", "```\n```", "```\n```"},
        {"fence with a space in its language", "``` text\na\n```", "``` text\na\n```"},
        {"double quotes", "\"Thursday works.\"", "Thursday works."},
        {"curly quotes", "\u201c Thursday works. \u201d", "Thursday works."},
        {"single quotes", "'Thursday works.'", "Thursday works."},
        {"quotes inside kept", "\"He said \"yes\" today.\"", "\"He said \"yes\" today.\""},
        {"one quote character", "\"", "\""},
        {"best and name", "Hi Sam,\n\nThursday works.\n\nBest,\n[Your Name]",
         "Hi Sam,\n\nThursday works.\n\nBest,"},
        {"sign-off with placeholder", "Thursday works.\n\nThanks, [Your Name]",
         "Thursday works.\n\nThanks,"},
        {"phone after empty line", "Thursday works.\n\nBest,\n[Your Name]\n\n[Phone Number]",
         "Thursday works.\n\nBest,"},
        {"placeholder kept mid text", "Meet at [time] on Friday.", "Meet at [time] on Friday."},
        {"other bracket at the end kept", "Meet on Friday.\n[time]", "Meet on Friday.\n[time]"},
        {"only a name placeholder", "[Your Name]", ""},
        {"placeholders in any case", "Ok.\n[JOB TITLE]\n[ company ]\n[Email Address]", "Ok."},
        {"blank lines shortened", "One.\n\n\n\n\nTwo.", "One.\n\nTwo."},
        {"quoted and fenced", "```\n\"Hi.\"\n```", "Hi."},
        {"empty", " \n\t ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Write::finalText(c.reply), c.text) << c.name;
    }
}

TEST(Write, FinalTextOfAnyTextTerminates) {
    const std::vector<std::string> texts = {
        std::string(50000, '\n'),       std::string(20000, '"'),
        std::string("\xff\xfe\x00", 3), "Best,\n" + std::string(30000, '['),
        std::string(40000, ' ') + "x",  "\U0001F600\u200d\U0001F600\r\n\u2029"};
    for (const std::string& t : texts) {
        const std::string out = Write::finalText(t);
        EXPECT_LE(out.size(), t.size() * 3 + 4);
    }
}

TEST(WriteGate, ProviderRefusalAndTexts) {
    EXPECT_EQ(WriteGate::provider(CleanupEngine::openai), CleanupEngine::openai);
    EXPECT_EQ(WriteGate::provider(CleanupEngine::claude), CleanupEngine::claude);
    EXPECT_EQ(WriteGate::provider(CleanupEngine::onDevice), CleanupEngine::claude);

    EXPECT_EQ(WriteGate::refusal(CleanupEngine::openai, true, true),
              WriteRefusal::noKey(CleanupEngine::openai));
    EXPECT_EQ(WriteGate::refusal(CleanupEngine::openai, false, true),
              WriteRefusal::noKey(CleanupEngine::openai));
    EXPECT_EQ(WriteGate::refusal(CleanupEngine::claude, false, false),
              WriteRefusal::notConfirmed(CleanupEngine::claude));
    EXPECT_EQ(WriteGate::refusal(CleanupEngine::claude, true, false), std::nullopt);

    EXPECT_EQ(WriteRefusal::noKey(CleanupEngine::openai).notice(),
              "Write mode needs your OpenAI API key (Settings). Nothing was pasted.");
    EXPECT_EQ(WriteRefusal::noKey(CleanupEngine::claude).notice(),
              "Write mode needs your Anthropic API key (Settings). Nothing was pasted.");
    EXPECT_EQ(WriteRefusal::notConfirmed(CleanupEngine::claude).notice(),
              "Write mode sends your instruction to Anthropic. Confirm it to use Write mode. "
              "Nothing was pasted.");

    EXPECT_EQ(WriteGate::confirmTitle(CleanupEngine::openai), "Use OpenAI for Write mode?");
    EXPECT_EQ(WriteGate::confirmTitle(CleanupEngine::claude), "Use Claude for Write mode?");
    EXPECT_EQ(WriteGate::confirm(CleanupEngine::claude),
              "Write mode sends your spoken instruction as text (never audio) to Anthropic using "
              "your key, and pastes the reply. Check important text.");
    const std::string caption = WriteGate::caption(CleanupEngine::openai);
    EXPECT_EQ(caption.substr(0, 103),
              "Hold the Write key and say what to write (\"reply that Thursday works\", \"a list "
              "of eggs, milk, bread\"). ");
    EXPECT_EQ(caption.substr(103),
              "Sends your instruction as text to OpenAI using your key and pastes only the reply. "
              "If it fails or takes over 20 s, nothing is pasted and your clipboard is left as it "
              "was.");
}

TEST(WriteFailure, NamesAndNotices) {
    const std::vector<std::tuple<WriteFailure, std::string, std::string>> cases = {
        {WriteFailure::failed, "failed",
         "Write mode failed. Nothing was pasted; your clipboard is unchanged."},
        {WriteFailure::timeout, "timeout",
         "Write mode took over 20 s. Nothing was pasted; your clipboard is unchanged."},
        {WriteFailure::cutOff, "cutOff",
         "Write mode's reply was too long. Nothing was pasted; your clipboard is unchanged."},
        {WriteFailure::empty, "empty", "Write mode had nothing to write. Nothing was pasted."},
    };
    for (const auto& [failure, name, text] : cases) {
        EXPECT_EQ(rawValue(failure), name);
        EXPECT_EQ(notice(failure), text);
    }
}

namespace {

struct WriteResult {
    std::optional<std::string> text;
    std::string line;
    std::optional<WriteFailure> failure;
};

}  // namespace

TEST(WriteRunner, Outcomes) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // answered at 1500 ms
        std::optional<std::string> text;
        std::optional<WriteFailure> failure;
        std::string line;
    };
    const std::string instruction = "reply that thursday works";  // 25 characters
    const std::vector<Case> cases = {
        {"ok", "\"Thursday works for me.\"", "Thursday works for me.", std::nullopt,
         "write ok took=1500ms in=25 out=22 chars"},
        {"failed", std::nullopt, std::nullopt, WriteFailure::failed,
         "write failed took=1500ms in=25 out=0 chars"},
        {"cut off", std::string(Cleanup::cutOffReply), std::nullopt, WriteFailure::cutOff,
         "write cutOff took=1500ms in=25 out=0 chars"},
        {"empty", "[Your Name]", std::nullopt, WriteFailure::empty,
         "write empty took=1500ms in=25 out=0 chars"},
    };
    for (const Case& c : cases) {
        ManualMainQueue main;
        auto provider = std::make_shared<FakeCleanupProvider>();
        std::vector<WriteResult> results;
        WriteRunner::run(main, instruction, provider, Write::timeout,
                         [&](std::optional<std::string> text, std::string line,
                             std::optional<WriteFailure> failure) {
                             results.push_back({std::move(text), std::move(line), failure});
                         });
        EXPECT_EQ(provider->texts, (std::vector<std::string>{instruction})) << c.name;
        main.advance(1500);
        provider->answer(c.reply);
        EXPECT_TRUE(results.empty()) << c.name;
        main.runUntilIdle();
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0].text, c.text) << c.name;
        EXPECT_EQ(results[0].failure, c.failure) << c.name;
        EXPECT_EQ(results[0].line, c.line) << c.name;
        EXPECT_EQ(provider->cancels, 1) << c.name;
        main.advance(30000);
        EXPECT_EQ(results.size(), 1u) << c.name;
    }
}

TEST(WriteRunner, TimesOutAtTwentySecondsAndIgnoresTheLateReply) {
    ManualMainQueue main;
    auto provider = std::make_shared<FakeCleanupProvider>();
    std::vector<WriteResult> results;
    WriteRunner::run(main, "write a poem", provider, Write::timeout,
                     [&](std::optional<std::string> text, std::string line,
                         std::optional<WriteFailure> failure) {
                         results.push_back({std::move(text), std::move(line), failure});
                     });
    main.advance(19999);
    EXPECT_TRUE(results.empty());
    main.advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, std::nullopt);
    EXPECT_EQ(results[0].failure, WriteFailure::timeout);
    EXPECT_EQ(notice(*results[0].failure),
              "Write mode took over 20 s. Nothing was pasted; your clipboard is unchanged.");
    EXPECT_EQ(results[0].line, "write timeout took=20000ms in=12 out=0 chars");
    EXPECT_EQ(provider->cancels, 1);
    provider->answer("Roses are red.");
    main.runUntilIdle();
    EXPECT_EQ(results.size(), 1u);
}

TEST(WriteRunner, SynchronousProviderCompletesAfterRunReturned) {
    ManualMainQueue main;
    auto provider = std::make_shared<FakeCleanupProvider>();
    provider->answerAtOnce("Done.");
    int calls = 0;
    WriteRunner::run(
        main, "say done", provider, 20.0,
        [&](std::optional<std::string> text, std::string, std::optional<WriteFailure>) {
            ++calls;
            EXPECT_EQ(text, std::optional<std::string>("Done."));
        });
    EXPECT_EQ(calls, 0);
    main.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(provider->cancels, 1);
}
