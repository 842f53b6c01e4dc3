// Cleanup with the real application against the local Anthropic stand-in: a cleaned reply
// lands; a reply later than 3 s, and an answer in place of a cleanup, leave the raw phrase. The
// API key reaches the server and nothing else.
#include <nlohmann/json.hpp>

#include <string>

#include "DictationKit/Cleanup.h"
#include "tests/e2e/E2ETest.h"
#include "tests/support/TestWindow.h"

namespace {

const std::string raw = "Hello from the test model.";
const std::string cleaned = "Hello, from the test model!";
const std::string key = "sk-ant-e2e-0123456789abcdefSECRET";
// Presses of Tab from the settings window's first control (focused when it opens) to its API
// key field.
constexpr int keyFieldTabs = 10;

std::string anthropicReply(const std::string& text) {
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}},
                          {"stop_reason", "end_turn"}}
        .dump();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every file under `dir` whose bytes hold `needle`.
std::vector<std::string> filesHolding(const std::filesystem::path& dir, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (entry.is_regular_file(ec) &&
            TalvexSession::read(entry.path()).find(needle) != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class CloudCleanup : public E2ETest {};

// The user's way in: the key typed into the settings window reached from the tray menu, saved
// with Return, and the cloud confirmation answered with Continue.
TEST_F(CloudCleanup, AKeyTypedInSettingsAndConfirmedTurnsCleanupOnAndStaysInTheKeyring) {
    TalvexSession::Options options;
    options.preferences = TalvexSession::seeded();
    auto& s = start(options);
    s.http().script("/v1/messages", {{"body", anthropicReply(cleaned)}});
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";

    ASSERT_TRUE(s.openSettings().has_value()) << "the settings window did not open";

    // The window opens with the hold-to-talk picker focused; Tab goes on through the model
    // picker, the three General toggles and the style picker, Write mode (its key picker is
    // off), the engine picker and the two provider buttons to the key field.
    std::vector<std::string> tabs{"key", "--delay", "100"};
    for (int i = 0; i < keyFieldTabs; ++i) {
        tabs.push_back("Tab");
    }
    s.xdotool(tabs);
    s.xdotool({"type", "--delay", "20", key});
    s.xdotool({"key", "Return"});

    const auto dialog = s.findWindow("Talvex", 15000);
    ASSERT_TRUE(dialog.has_value()) << "no cloud confirmation";
    ASSERT_TRUE(s.activate(*dialog));
    s.xdotool({"key", "Return"});  // Continue is the default button
    ASSERT_TRUE(s.waitForLog("claude confirmation: continue", 15000));
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.preferences().value("cleanupEngine", "") == "claude"; }, 10000))
        << s.preferences().dump();
    EXPECT_EQ(s.preferences().value("claudeConfirmed", false), true);
    EXPECT_EQ(s.secrets().lookup("app.talvex.Talvex", "anthropic"), key);

    // A dictation is cleaned with the saved key.
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    s.dictate();
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }), cleaned);
    EXPECT_TRUE(s.waitForLog("provider=claude cleanup ok took="));
    const auto requests = s.http().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["headers"]["x-api-key"], key);

    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.log().find(key), std::string::npos);
    EXPECT_EQ(s.output().find(key), std::string::npos);
    for (const char* folder : {"home", "config", "data", "state", "run"}) {
        EXPECT_EQ(filesHolding(s.dir() / folder, key), std::vector<std::string>{}) << folder;
    }
}

TEST_F(CloudCleanup, CleanedTextLandsALateReplyOrAnAnswerLeavesTheRawPhraseAndTheKeyStaysSecret) {
    // The replies are what the guards expect: the cleaned one passes, the answer does not.
    ASSERT_EQ(::Cleanup::check(raw, cleaned).first, cleaned);
    const std::string answer = "Sure! Here is a short poem about a test model: it speaks softly.";
    ASSERT_EQ(::Cleanup::check(raw, answer).first, raw);

    TalvexSession::Options options;
    options.preferences = TalvexSession::seeded();
    options.preferences["cleanupEngine"] = "claude";
    options.preferences["cloudProvider"] = "claude";
    options.preferences["claudeConfirmed"] = true;
    options.launch = false;
    auto& s = start(options);
    ASSERT_TRUE(s.secrets().store("app.talvex.Talvex", "anthropic", key));
    s.http().script("/v1/messages", {{"body", anthropicReply(cleaned)}});
    s.launch();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());

    // 1. The cleaned reply is pasted.
    s.dictate();
    std::string text = window.waitForText([](const std::string& t) { return !t.empty(); });
    EXPECT_EQ(text, cleaned);
    EXPECT_TRUE(s.waitForLog("provider=claude cleanup ok took="));
    EXPECT_NE(s.log().find(" cleaned in=26 out=27 chars"), std::string::npos);
    const auto requests = s.http().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()["path"], "/v1/messages");
    EXPECT_EQ(requests.back()["headers"]["x-api-key"], key);
    EXPECT_EQ(requests.back()["body"], ::Cleanup::requestBody(raw));

    // 2. A reply 4 s late: the raw phrase is pasted at the 3 s limit.
    s.http().script("/v1/messages", {{"body", anthropicReply(cleaned)}, {"delay_ms", 4000}});
    // The next hold counts once the last dictation has finished.
    ASSERT_TRUE(s.waitForStatus("Ready", 10000)) << s.status();
    const std::size_t mark = s.log().size();
    s.dictate();
    text =
        window.waitForText([&](const std::string& t) { return t.size() > cleaned.size(); }, 20000);
    EXPECT_EQ(text, cleaned + raw);
    EXPECT_TRUE(s.waitForLog("raw-fallback (took longer than 3 s)", 5000, mark));
    EXPECT_NE(s.log().find("provider=claude cleanup timeout took=30", mark), std::string::npos);

    // 3. An answer instead of a cleanup: the guards paste the raw phrase.
    s.http().script("/v1/messages", {{"body", anthropicReply(answer)}});
    ASSERT_TRUE(s.waitForStatus("Ready", 10000)) << s.status();
    const std::size_t mark2 = s.log().size();
    s.dictate();
    text = window.waitForText(
        [&](const std::string& t) { return t.size() > cleaned.size() + raw.size(); }, 20000);
    EXPECT_EQ(text, cleaned + raw + raw);
    EXPECT_TRUE(s.waitForLog("raw-fallback (", 5000, mark2));
    EXPECT_NE(s.log().find("provider=claude cleanup ok took=", mark2), std::string::npos);
    EXPECT_TRUE(endsWith(window.text(), raw));

    // The key went to the server and nowhere else: not the log, the output, the statuses, the
    // preferences or any file of the session's home and XDG folders.
    EXPECT_EQ(s.quit(), 0);
    EXPECT_EQ(s.log().find(key), std::string::npos);
    EXPECT_EQ(s.output().find(key), std::string::npos);
    for (const char* folder : {"home", "config", "data", "state", "run"}) {
        EXPECT_EQ(filesHolding(s.dir() / folder, key), std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(TalvexSession::read(s.statusFile()).find(key), std::string::npos);
}

}  // namespace
