// A dictation into a Remote Desktop client: a stand-in window with FreeRDP's WM_CLASS gets the
// paste keys, reads the promised clipboard after them, and only then is the user's clipboard
// put back.
#include <string>

#include "tests/e2e/E2ETest.h"
#include "tests/support/RDPStandIn.h"

namespace {

const std::string phrase = "Hello from the test model.";

class RemoteDesktop : public E2ETest {};

TEST_F(RemoteDesktop, TheClientReadsThePhraseAfterTheKeysAndTheRestoreFollowsItsRead) {
    auto& s = start();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    // The client reads the clipboard 40 ms after the paste keys reach it, like a real client
    // fetching the data it will send to the remote side.
    RDPStandIn client{s.x(), RDP_STANDIN, {"xfreerdp", "UTF8_STRING", {40}, false}};
    ASSERT_TRUE(client.activate());
    s.setClipboard({{"UTF8_STRING", "the user's own text"}});

    s.dictate();

    ASSERT_TRUE(client.waitForPasteKeys(1, 20000)) << "the paste keys reached the client";
    ASSERT_TRUE(client.waitForReads(1, 5000));
    EXPECT_EQ(client.reads().front().data, std::optional<std::string>(phrase))
        << "the read after the keys got the dictated text, not the restored clipboard";
    EXPECT_TRUE(s.waitForLog("paste rdp=true keys="));
    EXPECT_TRUE(s.waitForLog("rdp sync post-chord read after "));
    // The restore follows the read.
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.clipboard("UTF8_STRING") == "the user's own text"; }, 10000));
    const std::string log = s.log();
    EXPECT_NE(log.find(" restore=on saved=1 item(s)", log.find("paste rdp=true")),
              std::string::npos)
        << log;
    EXPECT_EQ(client.pasteKeys(), 1);
}

}  // namespace
