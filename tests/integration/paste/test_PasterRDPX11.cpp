// The Remote Desktop paste with the real pasteboard, key poster and workspace, into a stand-in
// client that reads the promised text when the test says so: the user's clipboard comes back
// only after the client's read.
#include "tests/integration/paste/PasterX11Fixture.h"
#include "tests/support/RDPStandIn.h"
#include "tests/support/TestWindow.h"

namespace {

class PasterRDPX11 : public PasterX11Test {
  protected:
    PasterRDPX11() {
        // The refocus has its own test below.
        prefs.setBoolean(PrefKey::refocusRemoteDesktop, false);
    }

    bool stillOurs(std::int64_t ours) { return pasteboard->changeCount() == ours; }

    RDPStandIn client{x, RDP_STANDIN, {}};
};

// When the client reads, relative to the paste keys, and what follows.
struct ReadCase {
    const char* name;
    std::optional<std::int64_t> beforeKeysMs;  // a read this long after the write
    std::optional<std::int64_t> afterKeysMs;   // a read this long after the keys
    std::int64_t restoreAfterKeysMs;           // the clipboard is back then (0: it never is)
    const char* decision;
};

TEST_F(PasterRDPX11, TheUsersClipboardComesBackOnlyAfterTheClientsRead) {
    ASSERT_TRUE(client.activate());
    const std::string userText = "the user's own text ✓";
    // The log counts a read from the first event of the chord, which takes 30 ms to post.
    const ReadCase cases[] = {
        {"read 20 ms after the keys", std::nullopt, 20, 20 + 400,
         "rdp sync post-chord read after 50ms; restore in 400ms"},
        {"read 35 ms after the keys and before them", 50, 35, 35 + 400,
         "rdp sync post-chord read after 65ms; restore in 400ms"},
        {"read only before the keys", 50, std::nullopt, 1010,
         "rdp sync: restore after pre-chord read, 1000ms after chord (no post-chord read)"},
        {"no read at all", std::nullopt, std::nullopt, 0,
         "rdp sync: provider never called (no read before or after the chord); not restoring, "
         "our text left on the clipboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        auto user = xclipIn(userText, "UTF8_STRING");
        const std::string dictated = std::string("dictated, ") + c.name;
        const auto ours = pasteAndWaitForWrite(dictated);
        const auto rdp = paster->currentRDPPaste();
        ASSERT_TRUE(rdp);
        std::size_t readsSoFar = client.reads().size();
        std::size_t seen = 0;  // by the Paster, in this paste
        // The client reads at the current virtual time; the Paster has seen it once it counts.
        const auto clientReads = [&] {
            client.read();
            ASSERT_TRUE(client.waitForReads(readsSoFar + 1));
            EXPECT_EQ(client.reads().back().data, dictated);
            ASSERT_TRUE(pumpUntil([&] { return rdp->reads.size() == seen + 1; }));
            ++readsSoFar;
            ++seen;
        };

        std::int64_t elapsed = 0;
        if (c.beforeKeysMs) {
            advance(*c.beforeKeysMs);
            elapsed = *c.beforeKeysMs;
            clientReads();
        }
        const int keysBefore = client.pasteKeys();
        advance(RDPSync::chordDelayMs - elapsed);  // the keys go 150 ms after the write
        EXPECT_EQ(result, PasteOutcome::pasted);
        ASSERT_TRUE(client.waitForPasteKeys(keysBefore + 1)) << "the keys never reached it";
        const std::int64_t keysAt = main.nowMs();
        if (c.afterKeysMs) {
            advance(*c.afterKeysMs);
            clientReads();
        }

        if (c.restoreAfterKeysMs > 0) {
            advance(c.restoreAfterKeysMs - (main.nowMs() - keysAt) - 1);
            EXPECT_TRUE(stillOurs(ours)) << "restored before its time";
            advance(1);
            EXPECT_FALSE(stillOurs(ours)) << "not restored";
            EXPECT_EQ(xclipOut("UTF8_STRING"), userText);
        } else {
            advance(RDPSync::postChordWindowMs + 10);
            EXPECT_TRUE(stillOurs(ours));
            advance(60'000);  // our text is cleared after a minute
            EXPECT_FALSE(stillOurs(ours));
            EXPECT_EQ(xclipOut("UTF8_STRING"), std::nullopt) << "the clipboard is empty";
            EXPECT_FALSE(line("copied text cleared after 60 s").empty());
        }
        EXPECT_FALSE(line(c.decision).empty()) << "decision not logged";
        EXPECT_NE(line("paste rdp=true").find("restore=on saved=1 item(s) prev=paste"),
                  std::string::npos)
            << line("paste rdp=true");
    }
}

// The user copies something else after the client read the text and before the restore: the
// user's new contents win.
TEST_F(PasterRDPX11, TheUsersNewCopyWinsOverTheRestoreAfterTheRead) {
    ASSERT_TRUE(client.activate());
    auto before = xclipIn("copied before the dictation", "UTF8_STRING");
    pasteAndWaitForWrite("dictated");
    const auto rdp = paster->currentRDPPaste();
    ASSERT_TRUE(rdp);
    advance(RDPSync::chordDelayMs);
    ASSERT_TRUE(client.waitForPasteKeys(1));
    advance(20);
    client.read();
    ASSERT_TRUE(client.waitForReads(1));
    ASSERT_TRUE(pumpUntil([&] { return rdp->reads.size() == 1; }));
    auto now = xclipIn("copied after the paste", "UTF8_STRING");
    advance(RDPSync::graceMs);
    EXPECT_FALSE(line("clipboard changed since paste; not restoring").empty());
    EXPECT_EQ(xclipOut("UTF8_STRING"), "copied after the paste");
}

// The refocus through the window manager: this system's helper window comes to the front, then
// the client again, and the keys reach the client 150 ms later.
TEST_F(PasterRDPX11, TheRefocusBringsTheHelperWindowThenTheClientToTheFront) {
    prefs.setBoolean(PrefKey::refocusRemoteDesktop, true);
    TestWindow helper(x, "Talvexhelper");
    thisApplication->setHelper(helper.pid());
    ASSERT_TRUE(client.activate());
    const auto frontmost = [&](int pid) {
        return pumpUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == pid;
        });
    };
    auto user = xclipIn("copied before the dictation", "UTF8_STRING");
    pasteAndWaitForWrite("dictated");
    ASSERT_TRUE(frontmost(helper.pid()));
    advance(RDPSync::refocusPollMs + RDPSync::refocusGapMs);  // the client is activated now
    ASSERT_TRUE(frontmost(client.pid()));
    advance(RDPSync::refocusPollMs);
    const auto refocus = line("rdp refocus:");
    EXPECT_EQ(refocus.rfind("rdp refocus: start 0ms, talvex active after ", 0), 0u) << refocus;
    EXPECT_NE(refocus.find("target frontmost after "), std::string::npos) << refocus;

    advance(RDPSync::chordDelayMs);
    EXPECT_EQ(result, PasteOutcome::pasted);
    ASSERT_TRUE(client.waitForPasteKeys(1));
    advance(20);
    client.read();
    ASSERT_TRUE(client.waitForReads(1));
    EXPECT_EQ(client.reads().back().data, "dictated");
    advance(RDPSync::graceMs + 10);
    EXPECT_EQ(xclipOut("UTF8_STRING"), "copied before the dictation");
}

// The stand-in on its own, as the end-to-end tests use it: it reads at its own delays after the
// paste keys, and whenever the clipboard owner changes.
TEST_F(PasterRDPX11, TheStandInReadsAfterTheKeysAndOnOwnerChanges) {
    RDPStandIn timed{x, RDP_STANDIN, {"xfreerdp", "UTF8_STRING", {0, 100}, true}};
    ASSERT_TRUE(timed.activate());
    EXPECT_EQ(workspace->frontmostApplication(), (FocusTarget{timed.pid(), "xfreerdp"}));
    EXPECT_TRUE(PasteTiming::isRDP(workspace->frontmostApplication()->appId));

    auto user = xclipIn("copied", "UTF8_STRING");
    ASSERT_TRUE(timed.waitForReads(1));  // the owner changed
    ASSERT_EQ(Process::run({"xdotool", "key", "--clearmodifiers", "ctrl+v"}, x.env()), 0);
    ASSERT_TRUE(timed.waitForPasteKeys(1));
    ASSERT_TRUE(timed.waitForReads(3));
    const std::vector<RDPStandIn::Read> expected{{1, "copied"}, {2, "copied"}, {3, "copied"}};
    EXPECT_EQ(timed.reads(), expected);
    user.reset();
    ASSERT_TRUE(pumpUntil([&] {
        const auto items = pasteboard->pasteboardItems();
        return items && items->empty();
    }));
    timed.read();
    ASSERT_TRUE(timed.waitForReads(4));
    EXPECT_EQ(timed.reads().back(), (RDPStandIn::Read{4, std::nullopt})) << "no owner: no data";
}

}  // namespace
