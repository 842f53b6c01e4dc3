#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DictationKit/Status.h"

TEST(Status, EachStatusReadsAsItsText) {
    using Kind = Status::Kind;
    struct Case {
        Status status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{Kind::starting}, "Starting\xE2\x80\xA6"},
        {{Kind::loadingModel}, "Loading model\xE2\x80\xA6"},
        {Status::downloading(std::nullopt), "Downloading model\xE2\x80\xA6"},
        {Status::downloading(0), "Downloading model\xE2\x80\xA6 0%"},
        {Status::downloading(42), "Downloading model\xE2\x80\xA6 42%"},
        {Status::downloading(100), "Downloading model\xE2\x80\xA6 100%"},
        {{Kind::modelLoadFailed}, "Model load failed"},
        {{Kind::modelDownloadFailed}, "Model download failed"},
        {{Kind::ready}, "Ready"},
        {{Kind::hotkeyOff}, "Hotkey off: needs Paste keys (XTest)"},
        {{Kind::nothingHeard}, "Ready (nothing heard)"},
        {{Kind::tooShortOrQuiet}, "Ready (too short or quiet)"},
        {{Kind::onlyFiller}, "Ready (only filler)"},
        {{Kind::microphoneDenied}, "Microphone access denied"},
        {{Kind::allowMicrophone}, "Allow microphone access, then try again"},
        {{Kind::micUnavailable}, "Mic unavailable"},
        {{Kind::recording}, "Recording\xE2\x80\xA6"},
        {{Kind::recordingInstruction}, "Recording instruction\xE2\x80\xA6"},
        {{Kind::transcribing}, "Transcribing\xE2\x80\xA6"},
        {{Kind::cleaningUp}, "Cleaning up\xE2\x80\xA6"},
        {{Kind::writing}, "Writing\xE2\x80\xA6"},
        {{Kind::copiedNoAccessibility}, "Copied (no Paste keys (XTest) to paste)"},
        {{Kind::copiedPressPaste}, "Copied: press Ctrl+V"},
        {{Kind::focusChanged}, "Copied: focus changed, press Ctrl+V"},
        {{Kind::cleanupSkipped}, "Pasted raw (on-device cleanup skipped)"},
        {Status::showing("Add an OpenAI key in Settings"), "Add an OpenAI key in Settings"},
        {Status::showing("Two\nlines"), "Two\nlines"},
        {Status::showing(Status::clipboardFailedNotice),
         "Could not use the clipboard: nothing pasted"},
        {Status::showing(Status::recordingCappedNotice(10)), "Recording stopped at 10 minutes"},
        {Status::showing(Status::recordingCappedNotice(1)), "Recording stopped at 1 minute"},
        {Status::showing(Status::recordingCappedNotice(60)), "Recording stopped at 60 minutes"},
        {Status::showing(Status::microphoneDisconnectedNotice), "Microphone disconnected"},
        {Status::showing(Status::transcriptionCancelledNotice), "Transcription cancelled"},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        EXPECT_EQ(statusText(c.status), c.text);
        texts.insert(statusText(c.status));
    }
    EXPECT_EQ(texts.size(), cases.size()) << "two statuses read the same";
}

// Two statuses are equal when kind, percentage and notice all are: each percent of a download is
// a new status, and a notice that reads like a status is still a notice.
TEST(Status, EqualityComparesKindPercentageAndNotice) {
    using Kind = Status::Kind;
    EXPECT_EQ(Status{Kind::ready}, Status{Kind::ready});
    EXPECT_NE(Status{Kind::ready}, Status{Kind::hotkeyOff});
    EXPECT_EQ(Status::downloading(3), Status::downloading(3));
    EXPECT_NE(Status::downloading(3), Status::downloading(4));
    EXPECT_NE(Status::downloading(0), Status::downloading(std::nullopt));
    EXPECT_EQ(Status::showing("a"), Status::showing("a"));
    EXPECT_NE(Status::showing("a"), Status::showing("b"));
    EXPECT_NE(Status::showing("Ready"), Status{Kind::ready}) << "a notice is never a status kind";
    EXPECT_EQ(statusText(Status::showing("Ready")), statusText(Status{Kind::ready}));
}
