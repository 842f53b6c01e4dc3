// A dictation into a real Remote Desktop client: FreeRDP's xfreerdp or Remmina on the test's X
// server, connected over loopback to a local xrdp whose session shows a text window. The phrase
// lands in the remote window; the user's clipboard comes back byte for byte only after the client
// read the text; a copy the user makes meanwhile wins; a client without the clipboard channel gets
// the decision at the fixed check times. The client's requests, as the log times them, are
// printed for the record.
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2ETest.h"
#include "tests/e2e/RemoteDesktopPair.h"

namespace {

const std::string phrase = "Hello from the test model.";

// The log lines that start with `prefix`, in order.
std::vector<std::string> linesStarting(const std::string& log, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // Each line starts with its time stamp; the message follows it.
        if (const auto at = line.find(prefix); at != std::string::npos) {
            found.push_back(line.substr(at));
        }
    }
    return found;
}

// The number in "<prefix><number>ms" within `line`, or -1.
long long millisecondsAfter(const std::string& line, const std::string& prefix) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex(prefix + "(\\d+)ms"))) {
        return std::stoll(m[1].str());
    }
    return -1;
}

using Client = RemoteDesktopPair::Client;

class FreeRDP : public E2ETest {
  protected:
    void SetUp() override { skipUnless(Client::xfreerdp); }

    void skipUnless(Client client) {
        const std::string why = RemoteDesktopPair::unavailable(client);
        if (!why.empty()) {
            GTEST_SKIP() << "a real Remote Desktop pair cannot run here: " << why;
        }
    }

    void TearDown() override {
        if (HasFailure() && pair) {
            std::cerr << pair->output();
        }
        if (session) {
            // The client's requests as the log times them, relative to the write and the keys.
            std::cout << "--- Remote Desktop lines of the talvex log ---\n";
            for (const auto& line : linesStarting(session->log(), "rdp ")) {
                std::cout << line << "\n";
            }
            for (const auto& line : linesStarting(session->log(), "paste rdp=true")) {
                std::cout << line << "\n";
            }
        }
        pair.reset();
        E2ETest::TearDown();
    }

    // Starts talvex and the pair, and focuses the client's window.
    TalvexSession& startWithClient(bool clipboardChannel, Client client = Client::xfreerdp) {
        TalvexSession::Options options;
        options.phrase = phrase;
        auto& s = start(options);
        pair = std::make_unique<RemoteDesktopPair>(
            s.x(),
            RemoteDesktopPair::Options{client, clipboardChannel, RDP_TARGET_SCRIPT, s.env()});
        EXPECT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
        const std::string waiting = pair->waitUntilReady();
        EXPECT_EQ(waiting, "") << "the Remote Desktop pair did not come up";
        std::cout << "Remote Desktop pair ready " << pair->setUpTime().count()
                  << " ms after the user was made\n";
        RecordProperty("rdp_setup_ms", static_cast<int>(pair->setUpTime().count()));
        return s;
    }

    std::unique_ptr<RemoteDesktopPair> pair;
};

// The same with each client: Remmina's RDP plugin is FreeRDP too.
class FreeRDPClients : public FreeRDP, public ::testing::WithParamInterface<Client> {
  protected:
    void SetUp() override { skipUnless(GetParam()); }
};

TEST_P(FreeRDPClients, ThePhraseLandsRemotelyAndTheClipboardComesBackAfterTheClientsRead) {
    auto& s = startWithClient(true, GetParam());
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::string> copied{
        {"UTF8_STRING", "the user's clipboard — grüße\nline two"},
        {"text/html", "<meta charset=\"utf-8\"><b>the user's</b> <i>clipboard</i>"},
        {"image/png", s.knownPng()}};
    s.setClipboard(copied);

    s.dictate();

    ASSERT_TRUE(s.waitForLog("paste rdp=true")) << "nothing was pasted";
    // Decided once the client read the text after the keys; nothing here reads the clipboard
    // before that, so every request the log shows is the client's.
    ASSERT_TRUE(s.waitForLog("rdp sync post-chord read after ", 10000));
    EXPECT_EQ(pair->remoteText(phrase.size(), 10000), phrase);
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.clipboard("UTF8_STRING") == copied.at("UTF8_STRING"); }, 10000));
    for (const auto& [type, bytes] : copied) {
        EXPECT_EQ(s.clipboard(type), bytes) << type;
    }

    // The log tells what happened: the client asked for the formats right after the write, the
    // keys went 50 ms after that, the client read the text a few milliseconds after them, and
    // the restore followed 400 ms after the read.
    const std::string log = s.log();
    const auto formats = linesStarting(log, "rdp sync formats request after ");
    ASSERT_FALSE(formats.empty()) << log;
    const auto pasted = linesStarting(log, "paste rdp=true");
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_NE(pasted[0].find("ms after the formats request at "), std::string::npos) << pasted[0];
    EXPECT_NE(pasted[0].find(" restore=on saved=1 item(s)"), std::string::npos) << pasted[0];
    const auto reads = linesStarting(log, "rdp sync read after ");
    ASSERT_FALSE(reads.empty()) << log;
    const long long afterKeys = millisecondsAfter(reads[0], "\\(");
    EXPECT_GE(afterKeys, 0) << reads[0];
    EXPECT_LT(afterKeys, 3000) << reads[0];
    const auto decision = linesStarting(log, "rdp sync post-chord read after ");
    ASSERT_EQ(decision.size(), 1U);
    EXPECT_EQ(millisecondsAfter(decision[0], "post-chord read after "), afterKeys) << decision[0];
    EXPECT_EQ(linesStarting(log, "rdp sync text/uri-list").size(), 0U) << log;
    EXPECT_EQ(s.status(), "Ready");
}

// The test's name for a client.
std::string clientName(const ::testing::TestParamInfo<Client>& client) {
    return client.param == Client::xfreerdp ? "xfreerdp" : "Remmina";
}

INSTANTIATE_TEST_SUITE_P(Clients, FreeRDPClients,
                         ::testing::Values(Client::xfreerdp, Client::remmina), clientName);

TEST_F(FreeRDP, ACopyTheUserMakesAfterTheClientsReadWinsOverTheRestore) {
    auto& s = startWithClient(true);
    ASSERT_FALSE(HasFailure());
    s.setClipboard({{"UTF8_STRING", "the user's clipboard before"}});

    s.dictate();

    // The restore is due 400 ms after the client's read; the user copies before that.
    ASSERT_TRUE(s.waitForLog("rdp sync post-chord read after ", 30000));
    s.setClipboard({{"UTF8_STRING", "copied meanwhile"}});
    EXPECT_TRUE(s.waitForLog("clipboard changed since paste; not restoring", 5000)) << s.log();
    EXPECT_EQ(s.clipboard("UTF8_STRING"), "copied meanwhile");
    EXPECT_EQ(pair->remoteText(phrase.size(), 10000), phrase);
}

// Without the clipboard channel the client asks for nothing: the keys go at the latest time,
// the remote side pastes nothing of ours, and the decision comes at the 3 s check.
TEST_F(FreeRDP, AClientWithoutTheClipboardChannelGetsTheFixedTimes) {
    auto& s = startWithClient(false);
    ASSERT_FALSE(HasFailure());
    s.setClipboard({{"UTF8_STRING", "the user's clipboard"}});

    s.dictate();

    ASSERT_TRUE(s.waitForLog("paste rdp=true")) << "nothing was pasted";
    ASSERT_TRUE(s.waitForLog("rdp sync: provider never called", 10000)) << s.log();
    const std::string log = s.log();
    const auto pasted = linesStarting(log, "paste rdp=true");
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_NE(pasted[0].find("chord=150ms after "), std::string::npos) << pasted[0];
    EXPECT_NE(pasted[0].find(" (no formats request) at "), std::string::npos) << pasted[0];
    EXPECT_EQ(linesStarting(log, "rdp sync read after ").size(), 0U) << log;
    EXPECT_EQ(linesStarting(log, "rdp sync formats request").size(), 0U) << log;
    // Our text stays on the clipboard (it is cleared a minute later if still there).
    EXPECT_EQ(s.clipboard("UTF8_STRING"), phrase);
    EXPECT_EQ(pair->remoteText().find(phrase), std::string::npos) << pair->remoteText();
}

}  // namespace
