#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/RDPSync.h"

using RDPSync::Ask;
using RDPSync::Keys;
using RDPSync::Poll;
using RDPSync::Read;
using RDPSync::Restore;
using std::nullopt;
using std::optional;
using std::string;

TEST(RDPSync, Constants) {
    EXPECT_EQ(RDPSync::chordDelayMs, 150);
    EXPECT_EQ(RDPSync::formatsSettleMs, 50);
    EXPECT_EQ(RDPSync::postChordWindowMs, 3000);
    EXPECT_EQ(RDPSync::graceMs, 400);
    EXPECT_EQ(RDPSync::preChordRestoreMs, 1000);
    EXPECT_TRUE(RDPSync::refocusDefault);
    EXPECT_EQ(RDPSync::refocusGapMs, 50);
    EXPECT_EQ(RDPSync::refocusSelfMaxMs, 200);
    EXPECT_EQ(RDPSync::refocusTargetMaxMs, 300);
    EXPECT_EQ(RDPSync::refocusPollMs, 10);
}

TEST(RDPSync, PollTable) {
    struct Case {
        std::int64_t since, now;
        bool ok;
        std::int64_t max;
        Poll poll;
    };
    const std::vector<Case> cases{
        {100, 100, true, 200, Poll::ok(0)},
        {100, 350, true, 200, Poll::ok(250)},  // ok wins even after the limit
        {100, 299, false, 200, Poll::again()},
        {100, 300, false, 200, Poll::gaveUp(200)},
        {100, 410, false, 300, Poll::gaveUp(310)},
        {0, 0, false, 300, Poll::again()},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(RDPSync::poll(c.since, c.now, c.ok, c.max), c.poll) << "case " << i;
    }
}

TEST(RDPSync, AskOfType) {
    EXPECT_EQ(RDPSync::askOf("TARGETS"), Ask::formats);
    EXPECT_EQ(RDPSync::askOf("text/uri-list"), Ask::files);
    for (const char* type : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"}) {
        EXPECT_EQ(RDPSync::askOf(type), Ask::text) << type;
    }
}

// When the keys go, as the paste checks: when it is ready, at every formats request and at the
// time of the previous answer. Ready at 100 ms (the write, or the end of a refocus).
TEST(RDPSync, KeysAfterTheFormatsRequestAtMost150msAfterReady) {
    const std::int64_t r = 100;
    struct Case {
        const char* name;
        optional<std::int64_t> formats;
        std::int64_t now;
        Keys keys;
    };
    const std::vector<Case> cases{
        {"no formats request yet", nullopt, r, Keys::wait(r + 150)},
        {"no formats request at the latest time", nullopt, r + 150, Keys::latest(r + 150)},
        {"no formats request, checked late", nullopt, r + 400, Keys::latest(r + 150)},
        {"formats request right after the write", r + 3, r + 3, Keys::wait(r + 53)},
        {"formats request, 49 ms later", r + 3, r + 52, Keys::wait(r + 53)},
        {"formats request, 50 ms later", r + 3, r + 53, Keys::formats(r + 53)},
        {"formats request during a refocus, long ago", 20, r, Keys::formats(r)},
        {"formats request 50 ms before ready", r - 50, r, Keys::formats(r)},
        {"formats request 100 ms after ready still fits", r + 100, r + 120, Keys::wait(r + 150)},
        {"formats request 100 ms after ready, keys", r + 100, r + 150, Keys::formats(r + 150)},
        {"formats request too late to wait 50 ms", r + 101, r + 150, Keys::latest(r + 150)},
        {"formats request too late, before the latest time", r + 120, r + 121, Keys::wait(r + 150)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RDPSync::keys(r, k.formats, k.now), k.keys) << k.name;
    }
}

TEST(RDPSync, ChordReasons) {
    struct Case {
        Keys keys;
        std::int64_t ready;
        optional<std::int64_t> formats;
        bool refocused;
        string reason;
    };
    const std::vector<Case> cases{
        {Keys::formats(54), 0, 4, false, "54ms after write, 50ms after the formats request"},
        {Keys::formats(130), 130, 3, true, "0ms after refocus, 127ms after the formats request"},
        {Keys::latest(150), 0, nullopt, false, "150ms after write (no formats request)"},
        {Keys::latest(250), 100, nullopt, true, "150ms after refocus (no formats request)"},
        {Keys::latest(150), 0, 120, false, "150ms after write (formats request at 120ms)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RDPSync::chordReason(c.keys, c.ready, c.formats, c.refocused), c.reason);
    }
}

// The decision as the paste runs it: right after the keys, at every read, and 1010 ms and
// 3010 ms after the keys (chordMs 200 throughout).
TEST(RDPSync, RestoreDecisionsAtTheCheckTimes) {
    const std::int64_t c = 200;
    const auto text = [](std::int64_t ms) { return Read{ms, Ask::text}; };
    const auto formats = [](std::int64_t ms) { return Read{ms, Ask::formats}; };
    const auto files = [](std::int64_t ms) { return Read{ms, Ask::files}; };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::int64_t now;
        Restore decision;
    };
    const std::vector<Case> cases{
        {"read before and after the keys", {text(20), text(c + 35)}, c + 35, Restore::at(c + 435)},
        {"the earliest read after the keys counts",
         {text(c + 900), text(c + 35), text(20)},
         c + 1010,
         Restore::at(c + 435)},
        {"read exactly at the keys is before them", {text(c)}, c, Restore::wait(c + 1000)},
        {"read only before the keys, right after them", {text(20)}, c, Restore::wait(c + 1000)},
        {"read only before the keys, at +1010", {text(20)}, c + 1010, Restore::preChord(c + 1000)},
        {"read only before the keys, exactly +1000",
         {text(20)},
         c + 1000,
         Restore::preChord(c + 1000)},
        {"no read right after the keys", {}, c, Restore::wait(c + 3000)},
        {"no read at +1010", {}, c + 1010, Restore::wait(c + 3000)},
        {"no read at +3010", {}, c + 3010, Restore::none(true)},
        {"no read at exactly +3000", {}, c + 3000, Restore::none(true)},
        {"read at the end of the window", {text(c + 3000)}, c + 3010, Restore::at(c + 3400)},
        {"read only after the window", {text(c + 3001)}, c + 3010, Restore::none(false)},
        {"read only after the window, still waiting",
         {text(c + 3001)},
         c + 1010,
         Restore::wait(c + 3000)},
        {"before the keys and after the window",
         {text(20), text(c + 5000)},
         c + 1010,
         Restore::preChord(c + 1000)},
        // A formats request is no read of the text, before the keys or after them.
        {"formats request, then the text after the keys",
         {formats(3), text(c + 5)},
         c + 5,
         Restore::at(c + 405)},
        {"formats request only, right after the keys", {formats(3)}, c, Restore::wait(c + 3000)},
        {"formats request only, at +1010", {formats(3)}, c + 1010, Restore::wait(c + 3000)},
        {"formats request only, at +3010", {formats(3)}, c + 3010, Restore::none(true, true)},
        {"formats requests after the keys too",
         {formats(3), formats(c + 10)},
         c + 3010,
         Restore::none(true, true)},
        {"formats request and a late text read",
         {formats(3), text(c + 3500)},
         c + 3600,
         Restore::none(false, true)},
        // A file list asked for after the keys: the remote side pasted the previous formats.
        {"file list after the keys", {formats(3), files(c + 6)}, c + 6, Restore::failed(c + 6)},
        {"file list before the text", {files(c + 6), text(c + 9)}, c + 9, Restore::failed(c + 6)},
        {"text before the file list", {text(c + 6), files(c + 9)}, c + 9, Restore::at(c + 406)},
        {"file list before the keys says nothing", {files(20)}, c + 3010, Restore::none(true)},
        {"file list after the window says nothing",
         {text(20), files(c + 3001)},
         c + 1010,
         Restore::preChord(c + 1000)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(RDPSync::restore(c, k.reads, k.now), k.decision) << k.name;
    }
}

TEST(RDPSync, DecisionLines) {
    const std::int64_t c = 200;
    EXPECT_EQ(RDPSync::log(Restore::wait(c + 1000), c), nullopt);
    EXPECT_EQ(RDPSync::log(Restore::at(c + 435), c),
              "rdp sync post-chord read after 35ms; restore in 400ms");
    EXPECT_EQ(RDPSync::log(Restore::preChord(c + 1000), c),
              "rdp sync: restore after pre-chord read, 1000ms after chord (no post-chord read)");
    EXPECT_EQ(RDPSync::log(Restore::none(true), c),
              "rdp sync: provider never called (no read before or after the chord); not "
              "restoring, our text left on the clipboard");
    EXPECT_EQ(RDPSync::log(Restore::none(false), c),
              "rdp sync: no read before the chord or within 3000ms after it; not restoring, our "
              "text left on the clipboard");
    EXPECT_EQ(RDPSync::log(Restore::none(true, true), c),
              "rdp sync: the client listed the formats but never read the text; not restoring, "
              "our text left on the clipboard");
    EXPECT_EQ(RDPSync::log(Restore::failed(c + 6), c),
              "rdp sync: the client asked for text/uri-list 6ms after the chord: the paste failed "
              "(the remote side still had the previous formats); not restoring, our text left on "
              "the clipboard");
}

TEST(RDPSync, ReadLines) {
    struct Case {
        Read read;
        optional<std::int64_t> chord;
        optional<std::int64_t> refocus;
        bool refocusing;
        string line;
    };
    const std::vector<Case> cases{
        {{235, Ask::text}, 200, 40, false, "rdp sync read after 235ms (35ms after chord)"},
        {{200, Ask::text},
         200,
         40,
         false,
         "rdp sync read after 200ms (160ms after refocus, before chord)"},
        {{15, Ask::text}, nullopt, nullopt, true, "rdp sync read after 15ms (during refocus)"},
        {{15, Ask::text}, nullopt, nullopt, false, "rdp sync read after 15ms (before chord)"},
        {{120, Ask::text},
         nullopt,
         100,
         false,
         "rdp sync read after 120ms (20ms after refocus, before chord)"},
        {{90, Ask::text}, 200, nullopt, false, "rdp sync read after 90ms (before chord)"},
        {{3, Ask::formats},
         nullopt,
         nullopt,
         false,
         "rdp sync formats request after 3ms (before chord)"},
        {{206, Ask::files},
         200,
         nullopt,
         false,
         "rdp sync text/uri-list request after 206ms (6ms after chord)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RDPSync::readLog(c.read, c.chord, c.refocus, c.refocusing), c.line);
    }
}

TEST(RDPSync, RefocusLines) {
    EXPECT_EQ(RDPSync::refocusLog(12, Poll::ok(20), Poll::ok(30), 112),
              "rdp refocus: start 12ms, talvex active after 20ms, gap 50ms, target frontmost "
              "after 30ms, done at 112ms (took 100ms); chord at most 150ms after this");
    EXPECT_EQ(RDPSync::refocusLog(5, Poll::gaveUp(200), Poll::gaveUp(300), 560),
              "rdp refocus: start 5ms, talvex active NOT after 200ms, gap 50ms, target frontmost "
              "NOT after 300ms, done at 560ms (took 555ms); chord at most 150ms after this");
    EXPECT_EQ(RDPSync::refocusLog(0, Poll::again(), Poll::again(), 0),
              "rdp refocus: start 0ms, talvex active pending, gap 50ms, target frontmost "
              "pending, done at 0ms (took 0ms); chord at most 150ms after this");
}
