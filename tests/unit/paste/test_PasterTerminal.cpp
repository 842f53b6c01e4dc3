// Pastes into terminals: the chord follows the target and the paste-keys setting, and targets
// that paste the PRIMARY selection get the text there too, with the user's selection put back
// like the clipboard.
#include "DictationKit/ClipboardMarkers.h"
#include "DictationKit/PasteChord.h"
#include "tests/unit/paste/PasterFixture.h"

namespace {

class PasterTerminalTest : public PasterTest {
  protected:
    static constexpr std::int32_t xtermPid = 50;
    static constexpr std::int32_t vtePid = 51;

    PasterTerminalTest() {
        workspace->launch({xtermPid, "XTerm"});
        workspace->launch({vtePid, "Xfce4-terminal"});
    }
    ~PasterTerminalTest() override { primary->unblock(FakePasteboard::itemList); }

    FocusTarget front(std::int32_t pid) {
        workspace->bringToFront(pid);
        return *workspace->frontmostApplication();
    }
    // Starts a paste into `pid` and runs until both saves are over and the text is written.
    void pasteInto(std::int32_t pid, const std::string& text) {
        const auto written = pasteboard->changeCount();
        paste(text, front(pid));
        ASSERT_TRUE(main.pumpUntil([&] {
            settle();
            return pasteboard->changeCount() != written || result.has_value();
        }));
    }
    static Pairs marked(const std::string& text) {
        Pairs pairs{{"UTF8_STRING", text}};
        for (const auto& marker : ClipboardMarkers::forTarget(false, false)) {
            pairs.emplace_back(marker, "");
        }
        return pairs;
    }
};

TEST_F(PasterTerminalTest, TheChordFollowsTheTargetAndTheSetting) {
    const struct {
        std::int32_t pid;
        const char* setting;
        PasteMethod method;
        const char* keys;
    } cases[] = {
        {editorPid, "auto", PasteMethod::cmdV, "keys=ctrl+v "},
        {vtePid, "auto", PasteMethod::ctrlShiftV, "keys=ctrl+shift+v "},
        {xtermPid, "auto", PasteMethod::shiftInsert, "keys=shift+insert "},
        {xtermPid, "cmd", PasteMethod::cmdV, "keys=ctrl+v "},
        {vtePid, "ctrl", PasteMethod::ctrlV, "keys=ctrl+v "},
        {editorPid, "ctrlShift", PasteMethod::ctrlShiftV, "keys=ctrl+shift+v "},
        {editorPid, "shiftInsert", PasteMethod::shiftInsert, "keys=shift+insert "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " " + c.setting);
        logs.clear();
        const auto postedBefore = postedSteps().size();
        prefs.setString(PrefKey::rdpPasteKeys, c.setting);
        const auto primaryBefore = primary->changeCount();
        pasteInto(c.pid, "text");
        advance(1000);
        EXPECT_EQ(result, PasteOutcome::pasted);
        const auto posted = postedSteps();
        EXPECT_EQ(std::vector<KeyStep>(posted.begin() + static_cast<std::ptrdiff_t>(postedBefore),
                                       posted.end()),
                  PasteChord::steps(c.method));
        const auto pasted = line("paste rdp=false");
        EXPECT_NE(pasted.find(c.keys), std::string::npos) << pasted;
        const bool primaryUsed = c.method == PasteMethod::shiftInsert;
        EXPECT_EQ(primary->changeCount() != primaryBefore, primaryUsed)
            << "only Shift+Insert touches the PRIMARY selection";
        EXPECT_EQ(pasted.find(" primary=") != std::string::npos, primaryUsed)
            << "the PRIMARY save is a step of its own: " << pasted;
    }
}

// The keys the user chose for an application come before the table and the paste-keys setting;
// the paste line says so, and every paste puts its application first in the recent list.
TEST_F(PasterTerminalTest, TheUsersChoiceForAnApplicationComesFirst) {
    prefs.setDictionary(PrefKey::appPasteKeys,
                        {{"xterm", "ctrlShift"}, {"ORG.EXAMPLE.EDITOR", "shiftInsert"}});
    const struct {
        std::int32_t pid;
        const char* setting;
        PasteMethod method;
        const char* app;
    } cases[] = {
        {xtermPid, "auto", PasteMethod::ctrlShiftV, "app=XTerm (the user's keys) "},
        {xtermPid, "cmd", PasteMethod::ctrlShiftV, "app=XTerm (the user's keys) "},
        {editorPid, "ctrl", PasteMethod::shiftInsert, "app=org.example.Editor (the user's keys) "},
        {vtePid, "auto", PasteMethod::ctrlShiftV, "app=Xfce4-terminal steps "},
        {vtePid, "shiftInsert", PasteMethod::shiftInsert, "app=Xfce4-terminal steps "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pid) + " " + c.setting);
        logs.clear();
        const auto postedBefore = postedSteps().size();
        prefs.setString(PrefKey::rdpPasteKeys, c.setting);
        pasteInto(c.pid, "text");
        advance(1000);
        EXPECT_EQ(result, PasteOutcome::pasted);
        const auto posted = postedSteps();
        EXPECT_EQ(std::vector<KeyStep>(posted.begin() + static_cast<std::ptrdiff_t>(postedBefore),
                                       posted.end()),
                  PasteChord::steps(c.method));
        const auto pasted = line("paste rdp=false");
        EXPECT_NE(pasted.find(c.app), std::string::npos) << pasted;
        const auto recent = prefs.object(PrefKey::recentPasteApps);
        ASSERT_TRUE(recent && recent->is_array() && !recent->empty());
        EXPECT_EQ(recent->front(),
                  (PreferenceStore::Value{{"app", workspace->frontmostApplication()->appId.value()},
                                          {"keys", rawValue(keysOf(c.method))}}));
    }
    // Newest first, each application once.
    const auto recent = prefs.object(PrefKey::recentPasteApps).value();
    ASSERT_EQ(recent.size(), 3U);
    EXPECT_EQ(recent[1]["app"], "org.example.Editor");
    EXPECT_EQ(recent[2]["app"], "XTerm");
}

TEST_F(PasterTerminalTest, ThePrimarySelectionHoldsTheTextForTheKeysAndComesBack) {
    const struct {
        const char* name;
        std::vector<Pairs> selection;
        const char* restoredLine;
    } cases[] = {
        {"a selection of text", {{{"UTF8_STRING", "selected"}, {"STRING", "selected"}}}, ""},
        {"no selection", {}, "primary selection cleared: it was empty before the paste"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        pasteboard->setContents({{{"UTF8_STRING", "copied"}}});
        primary->setContents(c.selection);
        pasteInto(xtermPid, "dictated");
        const std::int64_t written = main.nowMs();
        EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("dictated")}));
        EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{marked("dictated")}));

        advance(50);  // the paste delay: the keys go
        ASSERT_FALSE(keys->posts().empty());
        EXPECT_EQ(keys->posts().back().step, PasteChord::steps(PasteMethod::shiftInsert).back());
        EXPECT_EQ(result, PasteOutcome::pasted);
        EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("dictated")}));

        // Both come back after the restore delay, counted from the keys.
        const std::int64_t keysAt = keys->posts().back().atMs;
        advance(keysAt + 299 - main.nowMs());
        EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("dictated")}));
        advance(2);
        EXPECT_EQ(primary->contents(), c.selection);
        EXPECT_EQ(pasteboard->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "copied"}}}));
        EXPECT_EQ(line("primary selection cleared"), c.restoredLine);
        EXPECT_GE(keysAt, written + 50);
    }
}

// A password selected in (or copied by) a password manager comes back on neither the clipboard
// nor the PRIMARY selection; both are left empty.
TEST_F(PasterTerminalTest, SecretsComeBackOnNeitherTheClipboardNorTheSelection) {
    const Pairs secret{{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}};
    pasteboard->setContents({secret});
    primary->setContents({secret});
    pasteInto(xtermPid, "dictated");
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("dictated")}));
    advance(1000);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_TRUE(primary->contents().empty());
    EXPECT_TRUE(pasteboard->contents().empty());
    EXPECT_EQ(count("primary selection not restored: marked secret; our text cleared"), 1);
    EXPECT_EQ(count("clipboard not restored: marked secret; our text cleared"), 1);
}

TEST_F(PasterTerminalTest, ASecondPasteBeforeTheRestorePutsBackTheUsersSelection) {
    primary->setContents({{{"UTF8_STRING", "selected"}}});
    pasteInto(xtermPid, "first");
    advance(100);  // keys posted, restore pending
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("first")}));
    const auto listings = primary->readCount(FakePasteboard::itemList);
    pasteInto(xtermPid, "second");
    EXPECT_EQ(primary->readCount(FakePasteboard::itemList), listings)
        << "our own text is not read as the user's";
    advance(1000);
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "selected"}}}));
}

TEST_F(PasterTerminalTest, ASelectionMadeBeforeTheRestoreIsKept) {
    primary->setContents({{{"UTF8_STRING", "selected"}}});
    pasteInto(xtermPid, "dictated");
    advance(100);
    primary->setContents({{{"UTF8_STRING", "newer selection"}}});
    advance(1000);
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "newer selection"}}}));
    EXPECT_EQ(count("primary selection changed since paste; not restoring"), 1);
}

TEST_F(PasterTerminalTest, ASelectionThatDoesNotAnswerIsGivenUpAfterTheSaveBudget) {
    primary->setContents({{{"UTF8_STRING", "selected"}}});
    primary->block(FakePasteboard::itemList);
    const auto written = pasteboard->changeCount();
    paste("dictated", front(xtermPid));
    waitForRead();
    ASSERT_TRUE(primary->waitForReader(FakePasteboard::itemList));
    const std::int64_t start = main.nowMs();
    advance(499);
    EXPECT_EQ(pasteboard->changeCount(), written) << "still waiting for the selection";
    advance(1);
    EXPECT_EQ(main.nowMs() - start, ClipboardSave::saveBudgetMs);
    EXPECT_NE(pasteboard->changeCount(), written);
    EXPECT_EQ(line("primary selection save:"),
              "primary selection save: the owner didn't answer (reading the item list); not "
              "restored");
    advance(1000);
    EXPECT_EQ(result, PasteOutcome::pasted);
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{marked("dictated")}));
    EXPECT_EQ(count("restore unsaved: the previous primary selection couldn't be read"), 1);
    primary->unblock(FakePasteboard::itemList);
    advance(ClipboardMarkers::fallbackClearSeconds * 1000);
    EXPECT_TRUE(primary->contents().empty()) << "our text does not stay on the selection";
}

TEST_F(PasterTerminalTest, FocusMovingBeforeTheKeysGivesTheSelectionBackAtOnce) {
    primary->setContents({{{"UTF8_STRING", "selected"}}});
    pasteInto(xtermPid, "dictated");
    workspace->bringToFront(editorPid);
    advance(100);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(result, PasteOutcome::focusMoved);
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "selected"}}}));
    EXPECT_EQ(pasteboard->contents(),
              (std::vector<Pairs>{{{"UTF8_STRING", "dictated"},
                                   {"org.nspasteboard.TransientType", ""},
                                   {"org.nspasteboard.ConcealedType", ""}}}))
        << "the text stays on the clipboard for the user";
}

TEST_F(PasterTerminalTest, APrimarySelectionThatCannotBeTakenPostsNoKeys) {
    primary->setContents({{{"UTF8_STRING", "selected"}}});
    primary->failWrites(true);
    paste("dictated", front(xtermPid));
    ASSERT_TRUE(main.pumpUntil([&] {
        settle();
        return result.has_value();
    }));
    advance(1000);
    EXPECT_EQ(result, PasteOutcome::clipboardFailed);
    EXPECT_TRUE(keys->posts().empty());
    EXPECT_EQ(count("paste failed: the primary selection could not be written; no keys posted"), 1);
    EXPECT_EQ(primary->contents(), (std::vector<Pairs>{{{"UTF8_STRING", "selected"}}}));
}

}  // namespace
