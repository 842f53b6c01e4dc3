// The clipboard around a local paste: the early read, the save within 500 ms, the restores and
// the delayed clearing.
#include "tests/unit/paste/PasterFixture.h"

namespace {

const std::vector<FakePasteboard::Pairs> userClipboard{
    {{"UTF8_STRING", "hello"}, {"text/html", "<b>hello</b>"}},
    {{"image/png", std::string("\x89PNG\0\1", 6)}},
};

// What a password manager puts on the clipboard: the password and the hint that marks it
// secret.
const std::vector<FakePasteboard::Pairs> passwordClipboard{
    {{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}},
};

class PasterClipboardTest : public PasterTest {};

TEST_F(PasterClipboardTest, EarlyReadIsUsedAndTheClipboardComesBackAfterTheRestoreDelay) {
    pasteboard->setContents(userClipboard);
    paster->prepare();
    waitForRead();
    paster->prepare();  // same change count: no second read
    EXPECT_EQ(pasteboard->readCount(FakePasteboard::itemList), 1);

    pasteLocal("dictated text");
    settle();
    // The text is written at once with both markers.
    ASSERT_EQ(pasteboard->contents(),
              (std::vector<Pairs>{{{"UTF8_STRING", "dictated text"},
                                   {"org.nspasteboard.TransientType", ""},
                                   {"org.nspasteboard.ConcealedType", ""}}}));
    advance(300);
    EXPECT_EQ(result, PasteOutcome::pasted);
    const auto pasted = line("paste rdp=false");
    EXPECT_NE(pasted.find("restore=on saved=2 item(s) prev=early app=org.example.Editor steps "
                          "pre=3 save=0 write=0 delay=50 hotkey=0 focus=0 chord=30 total=83ms"),
              std::string::npos)
        << pasted;
    advance(100);
    EXPECT_EQ(pasteboard->contents(), userClipboard);
    EXPECT_EQ(*paster->memo().cache->items, userClipboard);
    EXPECT_FALSE(paster->memo().ours.has_value());
}

TEST_F(PasterClipboardTest, EmptyClipboardIsEmptiedAgain) {
    pasteLocal("text");
    waitForRead();
    advance(80);
    EXPECT_NE(line("paste rdp=false").find("restore=cleared saved=0 item(s) prev=paste"),
              std::string::npos);
    advance(300);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("clipboard cleared: it was empty before the paste"), 1);
}

TEST_F(PasterClipboardTest, TwoPastesBeforeTheFirstRestoreBringBackTheOriginalClipboard) {
    pasteboard->setContents(userClipboard);
    paster->prepare();
    waitForRead();
    pasteLocal("first");
    advance(100);
    EXPECT_EQ(result, PasteOutcome::pasted);
    pasteLocal("second");
    advance(100);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_NE(line("paste rdp=false").find("prev=early"), std::string::npos);
    EXPECT_EQ(count("paste rdp=false"), 2);
    EXPECT_NE(logs.lines().back().find("prev=ours"), std::string::npos) << logs.lines().back();
    EXPECT_EQ(keys->posts().size(), 8u);  // both chords
    advance(400);
    EXPECT_EQ(count("clipboard changed since paste; not restoring"), 1);
    EXPECT_EQ(pasteboard->contents(), userClipboard);
}

TEST_F(PasterClipboardTest, SlowEarlyReadIsKeptAndUsedAtOnce) {
    pasteboard->setContents(userClipboard);
    block("image/png");
    paster->prepare();
    ASSERT_TRUE(pasteboard->waitForReader("image/png"));
    advance(2000);  // the user is still speaking
    unblock("image/png");
    waitForRead();
    EXPECT_EQ(line("clipboard save:"),
              "clipboard save: the slow read (image/png) returned after 2000ms; kept as the last "
              "copy");
    pasteLocal("text");
    settle();
    EXPECT_EQ(pasteboard->readCount(FakePasteboard::itemList), 1);
    advance(100);
    EXPECT_NE(line("paste rdp=false").find("saved=2 item(s) prev=early"), std::string::npos);
}

TEST_F(PasterClipboardTest, ReadAnsweringAfterThePasteStoppedWaitingIsDroppedAndOurTextCleared) {
    pasteboard->setContents(userClipboard);
    block("image/png");
    pasteLocal("text");
    ASSERT_TRUE(pasteboard->waitForReader("image/png"));
    advance(499);
    EXPECT_TRUE(pasteboard->ourWrites().empty()) << "the paste waits up to 500 ms";
    advance(1);
    EXPECT_EQ(pasteboard->ourWrites().size(), 1u);
    advance(100);
    EXPECT_EQ(result, PasteOutcome::pasted);
    const auto pasted = line("paste rdp=false");
    EXPECT_NE(pasted.find("restore=unsaved saved=0 item(s) prev=none app=org.example.Editor "
                          "steps pre=3 save=500"),
              std::string::npos)
        << pasted;
    EXPECT_EQ(line("paste slow step:"),
              "paste slow step: the previous clipboard didn't answer (reading image/png); not "
              "restored");
    EXPECT_EQ(line("restore unsaved:"),
              "restore unsaved: the previous clipboard couldn't be read; our text is cleared "
              "after 60 s if still ours");

    unblock("image/png");  // answers about 200 ms after the paste went on
    waitForRead();
    EXPECT_NE(line("clipboard save: the slow read (image/png) returned after ")
                  .find("; the clipboard changed since, dropped"),
              std::string::npos);
    EXPECT_FALSE(paster->memo().cache.has_value());

    advance(60000);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(line("copied text cleared after"), "copied text cleared after 60 s");
}

TEST_F(PasterClipboardTest, RestoredContentsServeAsTheCacheWhenTheNextReadHangs) {
    pasteboard->setContents(userClipboard);
    pasteLocal("first");
    waitForRead();
    advance(500);
    ASSERT_EQ(pasteboard->contents(), userClipboard);
    logs.clear();

    block("text/html");
    pasteLocal("second");
    ASSERT_TRUE(pasteboard->waitForReader("text/html", 2));
    advance(600);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_NE(line("paste rdp=false").find("restore=on saved=2 item(s) prev=cache"),
              std::string::npos);
    EXPECT_EQ(line("paste slow step:"),
              "paste slow step: the previous clipboard didn't answer (reading text/html); "
              "restoring the last copy read at this changeCount");
    advance(300);
    EXPECT_EQ(pasteboard->contents(), userClipboard);
}

TEST_F(PasterClipboardTest, ClipboardChangedByTheUserBeforeTheRestoreWins) {
    pasteboard->setContents(userClipboard);
    pasteLocal("text");
    waitForRead();
    advance(100);
    const std::vector<Pairs> newer{{{"UTF8_STRING", "copied by the user"}}};
    pasteboard->setContents(newer);
    advance(300);
    EXPECT_EQ(pasteboard->contents(), newer);
    EXPECT_EQ(count("clipboard changed since paste; not restoring"), 1);
}

TEST_F(PasterClipboardTest, UnreadableTypesAreLeftOutAndEmptyItemsDropped) {
    pasteboard->setContents(
        {{{"UTF8_STRING", "a"}, {"text/html", "<i>a</i>"}}, {{"application/x-secret", "s"}}});
    pasteboard->refuse("text/html");
    pasteboard->refuse("application/x-secret");
    paster->prepare();
    waitForRead();
    ASSERT_TRUE(paster->pendingRead()->items.has_value());
    EXPECT_EQ(**paster->pendingRead()->items, (ClipboardSave::Items{{{"UTF8_STRING", "a"}}}));
}

// A clipboard that lists its types but gives the data of none is not an empty clipboard: it is
// not cleared after the paste, and a finished read of it is not waited for.
TEST_F(PasterClipboardTest, AClipboardWhoseDataCannotBeReadIsUnsavedNotEmpty) {
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "read at key down" : "read at paste time");
        logs.clear();
        pasteboard->setContents({{{"image/png", "too large"}}});
        pasteboard->refuse("image/png");
        if (early) {
            paster->prepare();
            waitForRead();
        }
        pasteLocal("text");
        waitForRead();
        advance(400);
        EXPECT_EQ(result, PasteOutcome::pasted);
        EXPECT_NE(line("paste rdp=false")
                      .find("restore=unsaved saved=0 item(s) prev=none "
                            "app=org.example.Editor steps pre=3 save=0"),
                  std::string::npos)
            << line("paste rdp=false");
        EXPECT_EQ(count("clipboard cleared"), 0);
        EXPECT_EQ(pasteboard->contents().front().front(),
                  (std::pair<std::string, std::string>{"UTF8_STRING", "text"}));
    }
}

TEST_F(PasterClipboardTest, FallbackCopyIsClearedAfterAMinuteUnlessReplaced) {
    paster->copy("copied");
    EXPECT_EQ(pasteboard->contents(),
              (std::vector<Pairs>{{{"UTF8_STRING", "copied"},
                                   {"org.nspasteboard.TransientType", ""},
                                   {"org.nspasteboard.ConcealedType", ""}}}));
    // A paste while the copy is still there finds our own text with nothing saved.
    pasteLocal("text");
    advance(100);
    EXPECT_NE(line("paste rdp=false").find("restore=unsaved saved=0 item(s) prev=ours"),
              std::string::npos);
    advance(60000);
    EXPECT_TRUE(pasteboard->contents().empty());

    logs.clear();
    paster->copy("again");
    advance(1000);
    pasteboard->setContents(userClipboard);
    advance(60000);
    EXPECT_EQ(pasteboard->contents(), userClipboard);
    EXPECT_EQ(count("copied text cleared after"), 0);
}

TEST_F(PasterClipboardTest, OwnerThatNeverAnswersTheItemList) {
    block(FakePasteboard::itemList);
    pasteLocal("text");
    advance(500);
    advance(100);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_EQ(line("paste slow step:"),
              "paste slow step: the previous clipboard didn't answer (reading the item list); "
              "not restored");
    EXPECT_EQ(pasteboard->contents().front().front().second, "text");
}

}  // namespace

// A password copied from a password manager is never put back after a paste: the manager's
// clearing must not be undone. While the clipboard still holds our text it is emptied; a
// clipboard the manager (or the user) changed since is left as it is.
TEST_F(PasterClipboardTest, ContentsMarkedSecretAreNeverPutBack) {
    const struct {
        const char* name;
        bool managerClearsMidPaste;
        std::vector<Pairs> after;
        const char* note;
    } cases[] = {
        {"still ours at the restore",
         false,
         {},
         "clipboard not restored: marked secret; our text cleared"},
        {"the manager cleared it mid-paste",
         true,
         {},
         "clipboard not restored: marked secret; changed since paste, left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        pasteboard->setContents(passwordClipboard);
        paster->prepare();
        waitForRead();
        pasteLocal("dictated text");
        advance(100);
        EXPECT_EQ(result, PasteOutcome::pasted);
        const auto pasted = line("paste rdp=false");
        EXPECT_NE(pasted.find("restore=secret saved=1 item(s)"), std::string::npos) << pasted;
        EXPECT_EQ(pasted.find("hunter2"), std::string::npos);
        if (c.managerClearsMidPaste) {
            pasteboard->setContents({});
        }
        advance(1000);
        EXPECT_EQ(pasteboard->contents(), c.after);
        EXPECT_EQ(count(c.note), 1);
        EXPECT_EQ(count("clipboard changed since paste"), 0);
        for (const auto& l : logs.lines()) {
            EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
        }
        advance(60000);
        EXPECT_EQ(pasteboard->contents(), c.after) << "nothing comes back later either";
        // The memo keeps no copy of the password for a later paste.
        const auto& memo = paster->memo();
        EXPECT_FALSE(memo.cache.has_value() && *memo.cache->items == passwordClipboard);
        EXPECT_FALSE(memo.ours.has_value() && memo.ours->previous &&
                     **memo.ours->previous == passwordClipboard);
    }
}

TEST_F(PasterClipboardTest, ASecondPasteBeforeTheRestoreKeepsTheSecretOut) {
    pasteboard->setContents(passwordClipboard);
    paster->prepare();
    waitForRead();
    pasteLocal("first");
    advance(100);
    pasteLocal("second");
    advance(100);
    EXPECT_NE(logs.lines().back().find("restore=secret saved=1 item(s) prev=ours"),
              std::string::npos)
        << logs.lines().back();
    advance(1000);
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("clipboard not restored: marked secret; changed since paste, left as it is"),
              1);
    EXPECT_EQ(count("clipboard not restored: marked secret; our text cleared"), 1);
}
