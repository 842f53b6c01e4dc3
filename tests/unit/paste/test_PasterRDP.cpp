// A paste into a Remote Desktop client: the promised text, the refocus, the keys 50 ms after the
// client's formats request or at the latest 150 ms after the write or the refocus, and the
// restore paced by the client's reads.
#include "DictationKit/PasteChord.h"
#include "tests/unit/paste/PasterFixture.h"

namespace {

const std::vector<FakePasteboard::Pairs> userClipboard{{{"UTF8_STRING", "user text"}}};

class PasterRDPTest : public PasterTest {
  protected:
    PasterRDPTest() { workspace->bringToFront(rdpPid); }

    // Starts a paste into the client with the user's clipboard already read; returns the
    // paste's start time.
    std::int64_t startRDPPaste(bool refocus, const std::vector<Pairs>& clipboard = userClipboard,
                               std::int32_t clientPid = rdpPid) {
        prefs.setBoolean(PrefKey::refocusRemoteDesktop, refocus);
        if (!clipboard.empty()) {
            pasteboard->setContents(clipboard);
        }
        paster->prepare();
        waitForRead();
        const std::int64_t t0 = main.nowMs();
        paste("dictated", FocusTarget{clientPid, "com.microsoft.rdc.macos"});
        settle();
        return t0;
    }
    // The client reads the promised text now.
    void clientReads() {
        EXPECT_EQ(pasteboard->readPromised("UTF8_STRING"), "dictated");
        settle();
    }
    // The client asks for a type the pasteboard answers without the promise: the list of types
    // (TARGETS), a file list (text/uri-list), …
    void clientAsks(const std::string& type) {
        pasteboard->askUnanswered(type);
        settle();
    }
    void advanceTo(std::int64_t t) { advance(t - main.nowMs()); }
    bool restored() { return pasteboard->contents() == userClipboard; }
};

TEST_F(PasterRDPTest, ReadsBeforeAndAfterTheKeysRestore400msAfterThePostChordRead) {
    const std::int64_t t0 = startRDPPaste(false);
    EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "<promised>"}}}))
        << "no markers for a Remote Desktop client";
    advanceTo(t0 + 20);
    clientReads();
    EXPECT_EQ(line("rdp sync read after"), "rdp sync read after 20ms (before chord)");
    advanceTo(t0 + 149);
    EXPECT_TRUE(keys->posts().empty());
    advanceTo(t0 + 150);
    EXPECT_EQ(postedSteps(), PasteChord::steps(PasteMethod::ctrlV));  // Control+V under "auto"
    EXPECT_EQ(result, PasteOutcome::pasted);
    const std::int64_t chordMs = 180;
    EXPECT_EQ(line("paste rdp=true"),
              "paste rdp=true keys=ctrl+v hotkey-wait=0ms types=UTF8_STRING (promised) "
              "chord=150ms after write (no formats request) at 180ms restore=on saved=1 item(s) "
              "prev=early app=com.microsoft.rdc.macos steps "
              "pre=3 save=0 write=0 delay=150 hotkey=0 focus=0 chord=30 total=183ms");

    advanceTo(t0 + chordMs + 35);
    clientReads();
    EXPECT_EQ(count("rdp sync read after 215ms (65ms after chord)"), 1);
    EXPECT_EQ(count("rdp sync post-chord read after 65ms; restore in 400ms"), 1);
    advanceTo(t0 + chordMs + 434);
    EXPECT_FALSE(restored());
    advanceTo(t0 + chordMs + 435);
    EXPECT_TRUE(restored());
    // The client lets go of the provider once the clipboard was replaced.
    EXPECT_EQ(paster->currentRDPPaste(), nullptr);
}

TEST_F(PasterRDPTest, ReadOnlyBeforeTheKeysRestoresAtTheOneSecondCheck) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 20);
    clientReads();
    advanceTo(t0 + 180 + 1009);
    EXPECT_FALSE(restored());
    advanceTo(t0 + 180 + 1010);
    EXPECT_EQ(count("rdp sync: restore after pre-chord read, 1000ms after chord (no post-chord "
                    "read)"),
              1);
    EXPECT_TRUE(restored());
}

TEST_F(PasterRDPTest, NoReadAtAllLeavesTheTextAndClearsItAfterAMinute) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 180 + 3010);
    EXPECT_EQ(count("rdp sync: provider never called (no read before or after the chord); not "
                    "restoring, our text left on the clipboard"),
              1);
    EXPECT_FALSE(restored());
    advanceTo(t0 + 180 + 3010 + 60000);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("copied text cleared after 60 s"), 1);
}

TEST_F(PasterRDPTest, EmptyClipboardKeepsThePastedText) {
    const std::int64_t t0 = startRDPPaste(false, {});
    advanceTo(t0 + 200);
    clientReads();
    EXPECT_EQ(count("rdp sync post-chord read after 50ms; restore in 400ms (restore=skipped: "
                    "nothing to put back)"),
              1);
    EXPECT_EQ(count("restore skipped: nothing saved"), 1);
    advance(70000);
    EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "<promised>"}}}));
}

TEST_F(PasterRDPTest, SecretClipboardIsClearedAtTheRestoreInsteadOfPutBack) {
    const std::vector<Pairs> secret{
        {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}};
    const std::int64_t t0 = startRDPPaste(false, secret);
    advanceTo(t0 + 200);
    clientReads();
    EXPECT_EQ(count("rdp sync post-chord read after 50ms; restore in 400ms"), 1);
    EXPECT_NE(line("paste rdp=true").find("restore=secret"), std::string::npos);
    advanceTo(t0 + 200 + 399);
    EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "<promised>"}}}));
    advanceTo(t0 + 200 + 400);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("clipboard not restored: marked secret; our text cleared"), 1);
}

TEST_F(PasterRDPTest, RefocusBringsTheClientBackBeforeTheKeys) {
    const std::int64_t t0 = startRDPPaste(true);
    advanceTo(t0 + 50);
    clientReads();
    EXPECT_EQ(line("rdp sync read after"), "rdp sync read after 50ms (during refocus)");
    advanceTo(t0 + 100);
    EXPECT_EQ(line("rdp refocus:"),
              "rdp refocus: start 0ms, talvex active after 20ms, gap 50ms, target frontmost "
              "after 30ms, done at 100ms (took 100ms); chord at most 150ms after this");
    EXPECT_EQ(workspace->activations, (std::vector<std::int32_t>{TimedDesktop::selfPid, rdpPid}));
    advanceTo(t0 + 249);
    EXPECT_TRUE(keys->posts().empty());
    advanceTo(t0 + 250);
    EXPECT_NE(
        line("paste rdp=true").find("chord=150ms after refocus (no formats request) at 280ms"),
        std::string::npos)
        << line("paste rdp=true");
    EXPECT_NE(line("paste rdp=true").find("delay=250"), std::string::npos);
}

// A client like FreeRDP: it asks for the list of types as soon as the clipboard changes owner
// and reads the text only when the remote side pastes, a few milliseconds after the keys.
TEST_F(PasterRDPTest, KeysGo50msAfterTheFormatsRequestAndTheTextReadAfterThemRestores) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 3);
    clientAsks("TARGETS");
    EXPECT_EQ(line("rdp sync formats"), "rdp sync formats request after 3ms (before chord)");
    advanceTo(t0 + 52);
    EXPECT_TRUE(keys->posts().empty());
    advanceTo(t0 + 53);
    EXPECT_EQ(postedSteps(), PasteChord::steps(PasteMethod::ctrlV));
    const std::int64_t chordMs = 83;
    EXPECT_EQ(line("paste rdp=true"),
              "paste rdp=true keys=ctrl+v hotkey-wait=0ms types=UTF8_STRING (promised) "
              "chord=53ms after write, 50ms after the formats request at 83ms restore=on saved=1 "
              "item(s) prev=early app=com.microsoft.rdc.macos steps pre=3 save=0 write=0 delay=53 "
              "hotkey=0 focus=0 chord=30 total=86ms");
    advanceTo(t0 + chordMs + 1010);
    EXPECT_FALSE(restored()) << "the formats request is no read of the text";
    advanceTo(t0 + chordMs + 1500);
    clientReads();
    EXPECT_EQ(count("rdp sync post-chord read after 1530ms; restore in 400ms"), 1);
    advanceTo(t0 + chordMs + 1899);
    EXPECT_FALSE(restored());
    advanceTo(t0 + chordMs + 1900);
    EXPECT_TRUE(restored());
}

// The formats request during the refocus is long past when the refocus ends: the keys go then.
TEST_F(PasterRDPTest, FormatsRequestDuringTheRefocusSendsTheKeysRightAfterIt) {
    const std::int64_t t0 = startRDPPaste(true);
    advanceTo(t0 + 2);
    clientAsks("TARGETS");
    EXPECT_EQ(line("rdp sync formats"), "rdp sync formats request after 2ms (during refocus)");
    advanceTo(t0 + 99);
    EXPECT_TRUE(keys->posts().empty());
    advanceTo(t0 + 100);
    EXPECT_EQ(postedSteps(), PasteChord::steps(PasteMethod::ctrlV));
    EXPECT_NE(line("paste rdp=true")
                  .find("chord=0ms after refocus, 98ms after the formats request at 130ms"),
              std::string::npos)
        << line("paste rdp=true");
}

// A formats request that comes late still gets its 50 ms when they fit in the 150 ms.
struct LateFormats {
    std::int64_t formatsMs;
    std::int64_t keysMs;
    std::string reason;
};

class PasterRDPLateFormatsTest : public PasterRDPTest,
                                 public testing::WithParamInterface<LateFormats> {};

TEST_P(PasterRDPLateFormatsTest, KeysWithinTheLatestTime) {
    const LateFormats& c = GetParam();
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + c.formatsMs);
    clientAsks("TARGETS");
    advanceTo(t0 + c.keysMs - 1);
    EXPECT_TRUE(keys->posts().empty());
    advanceTo(t0 + c.keysMs);
    EXPECT_EQ(postedSteps(), PasteChord::steps(PasteMethod::ctrlV));
    EXPECT_NE(line("paste rdp=true").find(c.reason), std::string::npos) << line("paste rdp=true");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasterRDPLateFormatsTest,
    testing::Values(
        LateFormats{90, 140, "chord=140ms after write, 50ms after the formats request at 170ms"},
        LateFormats{120, 150, "chord=150ms after write (formats request at 120ms) at 180ms"}));

// A client reads as soon as the paste key reaches it, while the key releases are still being
// posted: the read counts from the first event of the chord and is logged once the keys are out.
TEST_F(PasterRDPTest, AReadWhileTheKeysAreBeingPostedIsAReadAfterThem) {
    // The client reads when the paste key (the second event, V down) reaches it.
    std::optional<std::string> read;
    keys->onPost([&](std::size_t count) {
        if (count == 2) {
            read = pasteboard->readPromised("UTF8_STRING");
        }
    });
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 180);
    EXPECT_EQ(read, "dictated");
    const std::int64_t readMs = keys->posts()[1].atMs - t0;
    const std::int64_t chordStartMs = keys->posts()[0].atMs - t0;
    ASSERT_LT(readMs, 180) << "the read came before the last event";
    EXPECT_EQ(line("rdp sync read after"), "rdp sync read after " + std::to_string(readMs) +
                                               "ms (" + std::to_string(readMs - chordStartMs) +
                                               "ms after chord)");
    EXPECT_EQ(count("rdp sync post-chord read after " + std::to_string(readMs - chordStartMs) +
                    "ms; restore in 400ms"),
              1);
    const auto lines = logs.lines();
    const auto at = [&](const std::string& prefix) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_LT(at("paste rdp=true"), at("rdp sync read after"))
        << "the read is logged once the keys are out";
    advanceTo(t0 + readMs + 399);
    EXPECT_FALSE(restored());
    advanceTo(t0 + readMs + 400);
    EXPECT_TRUE(restored());
}

// The remote side asks for a file list when the client still announced the previous formats:
// nothing was pasted, so the text stays for the user to paste again.
TEST_F(PasterRDPTest, AFileListRequestAfterTheKeysIsAFailedPaste) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 180 + 6);
    clientAsks("text/uri-list");
    EXPECT_EQ(line("rdp sync text/uri-list"),
              "rdp sync text/uri-list request after 186ms (36ms after chord)");
    EXPECT_EQ(count("rdp sync: the client asked for text/uri-list 36ms after the chord: the paste "
                    "failed (the remote side still had the previous formats); not restoring, our "
                    "text left on the clipboard"),
              1);
    advanceTo(t0 + 180 + 5000);
    EXPECT_FALSE(restored());
    EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "<promised>"}}}));
    advance(60000);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("copied text cleared after 60 s"), 1);
}

// Other refused types say nothing about the paste.
TEST_F(PasterRDPTest, OtherUnansweredTypesAreNotReads) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 180 + 6);
    clientAsks("image/png");
    EXPECT_EQ(count("rdp sync"), 0);
    advanceTo(t0 + 180 + 20);
    clientReads();
    advanceTo(t0 + 180 + 420);
    EXPECT_TRUE(restored());
}

TEST_F(PasterRDPTest, FormatsOnlyLeavesTheTextAndSaysTheTextWasNeverRead) {
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 3);
    clientAsks("TARGETS");
    advanceTo(t0 + 83 + 3009);
    EXPECT_EQ(count("rdp sync: the client listed"), 0);
    advanceTo(t0 + 83 + 3010);
    EXPECT_EQ(count("rdp sync: the client listed the formats but never read the text; not "
                    "restoring, our text left on the clipboard"),
              1);
    EXPECT_FALSE(restored());
}

TEST_F(PasterRDPTest, SelfActivationThatNeverComesIsWrittenAsNot) {
    workspace->selfDelayMs = TimedDesktop::never;
    const std::int64_t t0 = startRDPPaste(true);
    advanceTo(t0 + 700);
    EXPECT_EQ(line("rdp refocus:"),
              "rdp refocus: start 0ms, talvex active NOT after 200ms, gap 50ms, target "
              "frontmost after 0ms, done at 250ms (took 250ms); chord at most 150ms after this");
    EXPECT_EQ(result, PasteOutcome::pasted) << "the keys follow anyway";
}

TEST_F(PasterRDPTest, ClientThatNeverComesBackGetsNoKeys) {
    workspace->targetDelayMs = TimedDesktop::never;
    const std::int64_t t0 = startRDPPaste(true);
    advanceTo(t0 + 1000);
    EXPECT_EQ(line("rdp refocus:"),
              "rdp refocus: start 0ms, talvex active after 20ms, gap 50ms, target frontmost NOT "
              "after 300ms, done at 370ms (took 370ms); chord at most 150ms after this");
    EXPECT_EQ(count("rdp refocus: the target is not frontmost at the chord; no keys (focus "
                    "changed path)"),
              1);
    EXPECT_EQ(count("paste skipped: focus changed before the keys; text left on the clipboard"), 1);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(result, PasteOutcome::focusMoved);
}

TEST_F(PasterRDPTest, OpenWindowSkipsTheRefocus) {
    workspace->mainWindow = true;
    const std::int64_t t0 = startRDPPaste(true);
    EXPECT_EQ(count("rdp refocus skipped: a Talvex window is open"), 1);
    advanceTo(t0 + 150);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_TRUE(workspace->activations.empty());
}

// A client whose window gives no process id cannot be brought forward again: Talvex does not
// bring itself forward for it, and the keys go to the client, which still has the focus.
TEST_F(PasterRDPTest, AClientWithoutAProcessIdSkipsTheRefocus) {
    workspace->launch({0, "com.microsoft.rdc.macos"});
    workspace->bringToFront(0);
    const std::int64_t t0 = startRDPPaste(true, userClipboard, 0);
    EXPECT_EQ(count("rdp refocus skipped: no target app"), 1);
    advanceTo(t0 + 1000);
    EXPECT_TRUE(workspace->activations.empty());
    EXPECT_EQ(count("rdp refocus:"), 0);
    EXPECT_EQ(keys->posts().size(), 4u);
    EXPECT_EQ(result, PasteOutcome::pasted);
}

TEST_F(PasterRDPTest, NewerPasteDuringTheRefocusStopsTheFirst) {
    workspace->selfDelayMs = TimedDesktop::never;
    const std::int64_t t0 = startRDPPaste(true);
    std::optional<PasteOutcome> first;
    advanceTo(t0 + 50);
    std::swap(first, result);
    paste("second", FocusTarget{rdpPid, "com.microsoft.rdc.macos"});
    advance(2000);
    EXPECT_EQ(count("rdp refocus: dropped, a newer paste started"), 1);
    EXPECT_FALSE(first.has_value()) << "the first paste never finishes";
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_EQ(keys->posts().size(), 4u);
    EXPECT_NE(line("paste rdp=true").find("saved=1 item(s) prev=ours"), std::string::npos);
    EXPECT_EQ(pasteboard->readPromised("UTF8_STRING"), "second");
    settle();
    advance(500);
    EXPECT_TRUE(restored());
}

TEST_F(PasterRDPTest, FocusMovedBeforeTheKeysCopiesTheText) {
    workspace->launch({7, "org.example.Other"});
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 100);
    workspace->bringToFront(7);
    advanceTo(t0 + 4000);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(result, PasteOutcome::focusMoved);
    EXPECT_EQ(count("paste skipped: focus changed before the keys; text left on the clipboard"), 1);
    EXPECT_EQ(count("rdp sync"), 0);
    EXPECT_EQ(pasteboard->contents().front().front(),
              (std::pair<std::string, std::string>{"UTF8_STRING", "dictated"}));
}

TEST_F(PasterRDPTest, AClipboardThatCannotBeWrittenPostsNoKeysAndSaysSo) {
    pasteboard->setContents(userClipboard);
    pasteboard->failWrites(true);
    const std::int64_t t0 = startRDPPaste(true, {});
    ASSERT_TRUE(main.pumpUntil([&] {
        settle();
        return result.has_value();
    }));
    advanceTo(t0 + 4000);
    EXPECT_EQ(result, PasteOutcome::clipboardFailed);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(count("paste failed: the clipboard could not be written; no keys posted"), 1);
    EXPECT_EQ(count("rdp refocus"), 0);
    EXPECT_EQ(pasteboard->contents(), userClipboard);
}

TEST_F(PasterRDPTest, RestoreTurnedOffLeavesTheText) {
    prefs.setBoolean(PrefKey::restoreClipboardRDP, false);
    const std::int64_t t0 = startRDPPaste(false);
    advanceTo(t0 + 200);
    clientReads();
    EXPECT_EQ(count("restore off for RDP"), 1);
    advance(5000);
    EXPECT_FALSE(restored());
}

}  // namespace
