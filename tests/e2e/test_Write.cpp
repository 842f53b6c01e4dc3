// Write mode with the real application: hold the Write key and speak an instruction; the local
// Anthropic stand-in's reply lands with its line breaks. When the request fails nothing is
// pasted, the clipboard stays as it was and the notice shows.
#include <nlohmann/json.hpp>

#include <string>

#include "tests/e2e/E2ETest.h"
#include "tests/support/TestWindow.h"

namespace {

const std::string key = "sk-ant-e2e-write-0123456789SECRET";

std::string anthropicReply(const std::string& text) {
    return nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}},
                          {"stop_reason", "end_turn"}}
        .dump();
}

class WriteMode : public E2ETest {};

TEST_F(WriteMode, TheReplyLandsWithItsLineBreaksAndAFailurePastesNothing) {
    TalvexSession::Options options;
    options.preferences = TalvexSession::seeded();
    options.preferences["cloudProvider"] = "claude";
    options.preferences["claudeConfirmed"] = true;
    options.preferences["writeModeEnabled"] = true;
    options.preferences["writeHotkeyCode"] = 54;  // Right Super: Super_R
    options.launch = false;
    auto& s = start(options);
    ASSERT_TRUE(s.secrets().store("app.talvex.Talvex", "anthropic", key));
    const std::string reply = "Eggs, milk and bread:\n- eggs\n- milk\n- bread";
    s.http().script("/v1/messages", {{"body", anthropicReply(reply)}});
    s.launch();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    EXPECT_TRUE(s.waitForLog("write keycode 54)"));
    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    s.setClipboard({{"UTF8_STRING", "before write"}});

    // The reply, with its line breaks.
    s.dictate(TalvexSession::rightSuper);
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }), reply);
    EXPECT_TRUE(s.waitForLog("write ok took="));
    const auto requests = s.http().requests();
    ASSERT_FALSE(requests.empty());
    const auto body = nlohmann::json::parse(requests.back()["body"].get<std::string>());
    EXPECT_EQ(body["messages"][0]["content"], "Hello from the test model.");
    EXPECT_EQ(body["max_tokens"], 1024);
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.clipboard("UTF8_STRING") == std::optional<std::string>("before write"); },
        10000))
        << "the clipboard comes back after a Write paste too";

    // A failing request: nothing is pasted, the clipboard is untouched, the notice shows.
    s.http().script("/v1/messages", {{"status", 500}, {"body", "{\"error\":{}}"}});
    s.setClipboard({{"UTF8_STRING", "still mine"}});
    ASSERT_TRUE(s.waitForStatus("Ready", 10000)) << s.status();
    const std::size_t mark = s.log().size();
    s.dictate(TalvexSession::rightSuper);
    EXPECT_TRUE(s.waitForLog("write failed took=", 20000, mark));
    EXPECT_TRUE(s.waitForStatus(
        "Write mode failed. Nothing was pasted; your clipboard is unchanged.", 5000))
        << s.status();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(window.text(), reply) << "nothing more was pasted";
    EXPECT_EQ(s.clipboard("UTF8_STRING"), std::optional<std::string>("still mine"));
    EXPECT_EQ(s.log().find(key), std::string::npos);
}

}  // namespace
