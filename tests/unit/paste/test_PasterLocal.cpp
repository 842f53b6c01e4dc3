// The key side of a local paste: the hotkey-release wait, the focus check and the chord.
#include "Dictation/paste/HotkeyRelease.h"
#include "Dictation/paste/PasteNotes.h"
#include "DictationKit/PasteChord.h"
#include "DictationKit/PasteFocus.h"
#include "tests/unit/paste/PasterFixture.h"

namespace {

TEST(HotkeyReleaseMask, SideIndependentMaskOfTheStartingKey) {
    const std::vector<std::pair<std::int64_t, std::uint64_t>> table{
        {54, 0x100000}, {55, 0x100000}, {56, 0x20000}, {57, 0},       {58, 0x80000},
        {59, 0x40000},  {60, 0x20000},  {61, 0x80000}, {62, 0x40000}, {63, 0x800000},
        {105, 0},       {9, 0},         {-1, 0},
    };
    for (const auto& [code, mask] : table) {
        EXPECT_EQ(HotkeyRelease::mask(code), mask) << "key " << code;
    }
}

TEST(PasteNotes, TextsOfThePasteLog) {
    using ClipboardSave::Source;
    EXPECT_EQ(PasteNotes::prev(Source::cache), "prev=cache");
    EXPECT_EQ(PasteNotes::slowClipboard(std::nullopt, Source::none), std::nullopt);
    EXPECT_EQ(PasteNotes::slowClipboard("text/html", Source::early),
              "the previous clipboard didn't answer (reading text/html); not restored");
    EXPECT_EQ(PasteNotes::app("org.kde.kate"), "app=org.kde.kate");
    EXPECT_EQ(PasteNotes::app(""), "app=unknown");
    EXPECT_EQ(PasteNotes::app("Emacs", true), "app=Emacs (the user's keys)");
    EXPECT_EQ(PasteNotes::rdpLine({PasteMethod::ctrlV,
                                   0,
                                   "UTF8_STRING",
                                   "150ms after write",
                                   151,
                                   ClipboardSave::Restore::skipped,
                                   0,
                                   Source::early,
                                   "org.kde.krdc",
                                   true,
                                   {{"pre", 1, 0}, {"chord", 30, 0}}}),
              "paste rdp=true keys=ctrl+v hotkey-wait=0ms types=UTF8_STRING (promised) "
              "chord=150ms after write at 151ms restore=skipped saved=0 item(s) prev=early "
              "app=org.kde.krdc (the user's keys) steps pre=1 chord=30 total=31ms");
    EXPECT_EQ(PasteNotes::localLine({PasteMethod::ctrlShiftV,
                                     70,
                                     "UTF8_STRING",
                                     50,
                                     300,
                                     ClipboardSave::Restore::on,
                                     2,
                                     Source::cache,
                                     "",
                                     false,
                                     {{"chord", 40, 0}}}),
              "paste rdp=false keys=ctrl+shift+v hotkey-wait=70ms types=UTF8_STRING "
              "pasteDelay=50 restoreDelay=300 restore=on saved=2 item(s) prev=cache app=unknown "
              "steps chord=40 total=40ms");
}

class PasterLocalTest : public PasterTest {
  protected:
    void pasteOnEmptyClipboard(const std::string& text) {
        pasteLocal(text);
        waitForRead();
    }
};

TEST_F(PasterLocalTest, PostsTheCommandChordAfterThePasteDelay) {
    pasteOnEmptyClipboard("text");
    const std::int64_t written = main.nowMs();
    advance(49);
    EXPECT_TRUE(keys->posts().empty());
    advance(51);
    EXPECT_EQ(postedSteps(), PasteChord::steps(PasteMethod::cmdV));
    EXPECT_EQ(keys->posts().front().atMs, written + 50);
    EXPECT_EQ(keys->posts().back().atMs, written + 80);  // two 15 ms pauses
    EXPECT_EQ(result, PasteOutcome::pasted);
}

// Where the desktop does not tell the focused application (GNOME), no application is ever in
// front and a Remote Desktop client there cannot be known: each paste says so once and takes
// the local path, keys and all.
TEST_F(PasterLocalTest, WhereTheFocusCannotBeKnownEachPasteSaysSoAndGoesLocal) {
    workspace->focusKnown = false;
    workspace->bringToFront(0);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        paste("text", std::nullopt);
        waitForRead();
        advance(1000);
        EXPECT_EQ(result, PasteOutcome::pasted);
        EXPECT_EQ(count(PasteFocus::unknownFocusNote), n);
        EXPECT_EQ(count("paste rdp=false"), n);
        EXPECT_EQ(count("paste rdp=true"), 0);
    }
    auto twice = PasteChord::steps(PasteMethod::cmdV);
    const auto once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(postedSteps(), twice);
}

TEST_F(PasterLocalTest, HotkeyWaitByTheStartingKey) {
    struct Case {
        std::int64_t code;
        std::uint64_t held;
        std::int64_t heldForMs;
        std::string wait;
    };
    const std::vector<Case> cases{
        {61, 0x80040, 400, "hotkey-wait=300ms"},  // still held: gives up after 300 ms
        {61, 0x80040, 120, "hotkey-wait=70ms"},   // let go during the wait
        {54, 0x80040, 400, "hotkey-wait=0ms"},    // Command started it: Option is no reason
        {57, 0x10000, 400, "hotkey-wait=0ms"},    // Caps Lock: no wait
        {105, 0x80040, 400, "hotkey-wait=0ms"},   // F13: no wait
    };
    for (const auto& c : cases) {
        logs.clear();
        hotkeyCode = c.code;
        pasteOnEmptyClipboard("text");
        modifiers->hold(c.held, main.nowMs() + c.heldForMs);
        advance(1000);
        const auto pasted = line("paste rdp=false");
        EXPECT_NE(pasted.find(c.wait), std::string::npos) << c.code << ": " << pasted;
        EXPECT_EQ(result, PasteOutcome::pasted);
    }
}

TEST_F(PasterLocalTest, FocusMovingDuringTheDelayLeavesTheMarkedTextOnTheClipboard) {
    workspace->launch({7, "org.example.Other"});
    pasteboard->setContents({{{"UTF8_STRING", "user"}}});
    pasteOnEmptyClipboard("dictated");
    advance(20);
    workspace->bringToFront(7);
    advance(500);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(result, PasteOutcome::focusMoved);
    EXPECT_EQ(count("paste skipped: focus changed before the keys; text left on the clipboard"), 1);
    EXPECT_EQ(count("paste rdp="), 0);
    EXPECT_EQ(pasteboard->contents(),
              (std::vector<Pairs>{{{"UTF8_STRING", "dictated"},
                                   {"org.nspasteboard.TransientType", ""},
                                   {"org.nspasteboard.ConcealedType", ""}}}));
    advance(60000);
    EXPECT_TRUE(pasteboard->contents().empty());
}

TEST_F(PasterLocalTest, StageOverItsExpectationIsLogged) {
    pasteOnEmptyClipboard("text");
    workspace->lookupCostMs = 501;  // the focus check hangs
    advance(1000);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_EQ(line("paste slow step:"), "paste slow step: focus=501ms (over 500ms)");
}

TEST_F(PasterLocalTest, AClipboardThatCannotBeWrittenPostsNoKeysAndSaysSo) {
    pasteboard->setContents({{{"UTF8_STRING", "user"}}});
    pasteboard->failWrites(true);
    pasteLocal("dictated");
    ASSERT_TRUE(main.pumpUntil([&] {
        settle();
        return result.has_value();
    }));
    advance(1000);
    EXPECT_EQ(result, PasteOutcome::clipboardFailed);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(count("paste failed: the clipboard could not be written; no keys posted"), 1);
    EXPECT_EQ(count("paste skipped:"), 0);
    EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "user"}}}));
}

TEST_F(PasterLocalTest, WarmUpPostsNothing) {
    paster->warmUp();
    settle();
    EXPECT_TRUE(keys->posts().empty());
}

}  // namespace
