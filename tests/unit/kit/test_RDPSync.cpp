#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/RDPSync.h"

using RDPSync::Poll;
using RDPSync::Restore;
using std::nullopt;
using std::optional;
using std::string;

TEST(RDPSync, Constants) {
    EXPECT_EQ(RDPSync::chordDelayMs, 150);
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

// The decision as the paste runs it: right after the keys, at every read, and 1010 ms and
// 3010 ms after the keys (chordMs 200 throughout).
TEST(RDPSync, RestoreDecisionsAtTheCheckTimes) {
    const std::int64_t c = 200;
    struct Case {
        const char* name;
        std::vector<std::int64_t> reads;
        std::int64_t now;
        Restore decision;
    };
    const std::vector<Case> cases{
        {"read before and after the keys", {20, c + 35}, c + 35, Restore::at(c + 435)},
        {"the earliest read after the keys counts",
         {c + 900, c + 35, 20},
         c + 1010,
         Restore::at(c + 435)},
        {"read exactly at the keys is before them", {c}, c, Restore::wait(c + 1000)},
        {"read only before the keys, right after them", {20}, c, Restore::wait(c + 1000)},
        {"read only before the keys, at +1010", {20}, c + 1010, Restore::preChord(c + 1000)},
        {"read only before the keys, exactly +1000", {20}, c + 1000, Restore::preChord(c + 1000)},
        {"no read right after the keys", {}, c, Restore::wait(c + 3000)},
        {"no read at +1010", {}, c + 1010, Restore::wait(c + 3000)},
        {"no read at +3010", {}, c + 3010, Restore::none(true)},
        {"no read at exactly +3000", {}, c + 3000, Restore::none(true)},
        {"read at the end of the window", {c + 3000}, c + 3010, Restore::at(c + 3400)},
        {"read only after the window", {c + 3001}, c + 3010, Restore::none(false)},
        {"read only after the window, still waiting",
         {c + 3001},
         c + 1010,
         Restore::wait(c + 3000)},
        {"before the keys and after the window",
         {20, c + 5000},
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
}

TEST(RDPSync, ReadLines) {
    struct Case {
        std::int64_t read;
        optional<std::int64_t> chord;
        optional<std::int64_t> refocus;
        bool refocusing;
        string line;
    };
    const std::vector<Case> cases{
        {235, 200, 40, false, "rdp sync read after 235ms (35ms after chord)"},
        {200, 200, 40, false, "rdp sync read after 200ms (160ms after refocus, before chord)"},
        {15, nullopt, nullopt, true, "rdp sync read after 15ms (during refocus)"},
        {15, nullopt, nullopt, false, "rdp sync read after 15ms (before chord)"},
        {120, nullopt, 100, false, "rdp sync read after 120ms (20ms after refocus, before chord)"},
        {90, 200, nullopt, false, "rdp sync read after 90ms (before chord)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RDPSync::readLog(c.read, c.chord, c.refocus, c.refocusing), c.line);
    }
}

TEST(RDPSync, RefocusLines) {
    EXPECT_EQ(RDPSync::refocusLog(12, Poll::ok(20), Poll::ok(30), 112),
              "rdp refocus: start 12ms, talvex active after 20ms, gap 50ms, target frontmost "
              "after 30ms, done at 112ms (took 100ms); chord 150ms after this");
    EXPECT_EQ(RDPSync::refocusLog(5, Poll::gaveUp(200), Poll::gaveUp(300), 560),
              "rdp refocus: start 5ms, talvex active NOT after 200ms, gap 50ms, target frontmost "
              "NOT after 300ms, done at 560ms (took 555ms); chord 150ms after this");
    EXPECT_EQ(RDPSync::refocusLog(0, Poll::again(), Poll::again(), 0),
              "rdp refocus: start 0ms, talvex active pending, gap 50ms, target frontmost "
              "pending, done at 0ms (took 0ms); chord 150ms after this");
}
