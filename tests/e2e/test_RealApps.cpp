// Dictations into real applications: a GTK editor (Mousepad), a Qt editor (FeatherPad), a VTE
// terminal (xfce4-terminal), xterm, a text area in Chromium, GNU Emacs and Vim's GUI, and an
// application whose paste keys the user chose. The phrase lands in each byte for byte, with the
// paste keys that application takes, and afterwards the user's clipboard and selection are what
// they were.
#include <string>
#include <vector>

#include "tests/e2e/E2ETest.h"
#include "tests/e2e/PasteTarget.h"

namespace {

// Words the test model says: accents, a dash and a check mark make a byte lost or mangled on the
// way show up.
const std::string phrase = "Grüße aus Zürich — naïve café, 1 + 1 = 2 ✓";

// The terminals' shell: every byte typed or pasted, unprocessed, into the file.
const std::string rawCat = "stty raw -echo && exec cat > \"$0\"";

const std::vector<PasteTargetSpec> targets = {
    {"Mousepad",
     {"mousepad", "--disable-server", "@FILE"},
     "mousepad",
     ReadBack::savedFile,
     "ctrl+v",
     false,
     {}},
    // FeatherPad ends a saved file with a line feed unless told not to.
    {"FeatherPad",
     {"featherpad", "@FILE"},
     "featherpad",
     ReadBack::savedFile,
     "ctrl+v",
     false,
     {{"featherpad/fp.conf", "[text]\nappendEmptyLine=false\n"}}},
    {"Xfce4Terminal",
     {"xfce4-terminal", "--disable-server", "-x", "sh", "-c", rawCat, "@FILE"},
     "xfce4-terminal",
     ReadBack::terminalFile,
     "ctrl+shift+v",
     false,
     {}},
    {"XTerm",
     {"xterm", "-e", "sh", "-c", rawCat, "@FILE"},
     "xterm",
     ReadBack::terminalFile,
     "shift+insert",
     true,
     {}},
    // Only the session's local server is reachable: every other host name resolves to nothing.
    {"Chromium",
     {"chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--password-store=basic", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--user-data-dir=@HOME/chromium", "--app=@URL"},
     "chromium",
     ReadBack::pagePost,
     "ctrl+v",
     false,
     {}},
    // Ctrl+V scrolls in Emacs; Shift+Insert yanks the clipboard. It writes its buffer on every
    // change (Ctrl+S is search there).
    {"Emacs",
     {"emacs", "-Q", "@FILE", "--eval",
      "(progn (add-hook 'after-change-functions (lambda (&rest _) (let ((inhibit-message t)) "
      "(write-region nil nil buffer-file-name nil 0))) nil t) (write-region \"\" nil \"@READY\" "
      "nil 0))"},
     "Emacs",
     ReadBack::writesFile,
     "shift+insert",
     true,
     {}},
    // Ctrl+V takes the next key literally in Vim's insert mode; Shift+Insert inserts the
    // selection, by the system's vimrc (Debian's maps it as in xterm; with "-u NONE" it would
    // insert the key's name). Its home holds no vimrc of its own.
    {"Gvim",
     {"gvim", "-f", "-N", "@FILE", "+set noeol nofixeol",
      "+autocmd TextChanged,TextChangedI * silent! write", "+call writefile([], '@READY')",
      "+startinsert"},
     "Gvim",
     ReadBack::writesFile,
     "shift+insert",
     true,
     {}},
};

// xterm under a class of its own, which no table knows: the ordinary Ctrl+V would reach its
// shell as the control character. The user chose Shift+Insert for it in the settings.
const PasteTargetSpec chosenByTheUser{
    "NotesTerm",
    {"xterm", "-class", "NotesTerm", "-e", "sh", "-c", rawCat, "@FILE"},
    "NotesTerm",
    ReadBack::terminalFile,
    "shift+insert",
    true,
    {}};

class RealAppsTest : public E2ETest {
  protected:
    void TearDown() override {
        if (HasFailure() && target) {
            std::cerr << "--- " << name << " output ---\n" << target->output();
        }
        target.reset();
        E2ETest::TearDown();
    }

    // Dictates the phrase into `spec`'s application over the user's clipboard and selection;
    // returns the paste line of the log.
    std::string dictateInto(const PasteTargetSpec& spec, TalvexSession::Options options) {
        name = spec.name;
        options.phrase = phrase;
        auto& s = start(options);
        target = std::make_unique<PasteTarget>(s, spec);
        EXPECT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
        const std::string waiting = target->waitUntilReady();
        EXPECT_EQ(waiting, "") << "the application did not come up";
        if (HasFailure()) {
            return "";
        }

        const std::map<std::string, std::string> copied{
            {"UTF8_STRING", "the user's clipboard — grüße\nline two"},
            {"text/html", "<meta charset=\"utf-8\"><b>the user's</b> <i>clipboard</i>"}};
        const std::string selected = "the user's selection ✓";
        s.setClipboard(copied);
        s.setPrimary(selected);
        EXPECT_EQ(s.clipboard("UTF8_STRING"), copied.at("UTF8_STRING"));
        EXPECT_EQ(s.primary("UTF8_STRING"), selected);

        s.dictate();

        EXPECT_TRUE(s.waitForLog("paste rdp=false")) << "nothing was pasted";
        const std::string log = s.log();
        const auto at = log.find("paste rdp=false");
        if (at == std::string::npos) {
            return "";
        }
        // "paste rdp=false keys=… steps … primary=N …": the keys chosen for this application,
        // and the PRIMARY step when the text went there too.
        const std::string pasted = log.substr(at, log.find('\n', at) - at);
        EXPECT_EQ(pasted.rfind("paste rdp=false keys=" + spec.keys + " ", 0), 0U) << pasted;
        EXPECT_EQ(pasted.find(" primary=") != std::string::npos, spec.usesPrimary) << pasted;
        // The restore follows the paste; then the clipboard and the selection are as they were.
        EXPECT_TRUE(TalvexSession::waitUntil(
            [&] { return s.clipboard("UTF8_STRING") == copied.at("UTF8_STRING"); }, 10000));
        for (const auto& [type, bytes] : copied) {
            EXPECT_EQ(s.clipboard(type), bytes) << type;
        }
        EXPECT_TRUE(
            TalvexSession::waitUntil([&] { return s.primary("UTF8_STRING") == selected; }, 10000))
            << s.primary("UTF8_STRING").value_or("(nothing)");

        EXPECT_EQ(target->text(phrase.size()), phrase);
        EXPECT_EQ(s.status(), "Ready");
        return pasted;
    }

    std::string name;
    std::unique_ptr<PasteTarget> target;
};

class RealApps : public RealAppsTest, public ::testing::WithParamInterface<PasteTargetSpec> {};
class UserChosenKeys : public RealAppsTest {};

TEST_P(RealApps, ThePhraseLandsAndTheClipboardAndSelectionComeBackByteForByte) {
    const std::string pasted = dictateInto(GetParam(), {});
    EXPECT_EQ(pasted.find("(the user's keys)"), std::string::npos) << pasted;
}

// The keys the user chose for an application in the settings (stored by its id in the
// preferences file) are the ones posted into it; the log says they were the user's, and the
// application heads the settings' list of recent applications.
TEST_F(UserChosenKeys, TheKeysTheUserChoseForAnApplicationPasteThere) {
    TalvexSession::Options options;
    options.preferences["appPasteKeys"] = {{"notesterm", "shiftInsert"}};
    const std::string pasted = dictateInto(chosenByTheUser, options);
    EXPECT_NE(pasted.find(" app=NotesTerm (the user's keys) "), std::string::npos) << pasted;
    const auto recent = session->preferences()["recentPasteApps"];
    ASSERT_TRUE(recent.is_array() && !recent.empty()) << recent.dump();
    EXPECT_EQ(recent[0], (nlohmann::json{{"app", "NotesTerm"}, {"keys", "shiftInsert"}}));
}

INSTANTIATE_TEST_SUITE_P(Targets, RealApps, ::testing::ValuesIn(targets),
                         [](const auto& target) { return target.param.name; });

}  // namespace
