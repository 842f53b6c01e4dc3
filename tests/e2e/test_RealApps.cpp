// Dictations into real applications: a GTK editor (Mousepad), a Qt editor (FeatherPad), a VTE
// terminal (xfce4-terminal), xterm and a text area in Chromium. The phrase lands in each byte
// for byte, with the paste keys that application takes, and afterwards the user's clipboard and
// selection are what they were.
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
};

class RealApps : public E2ETest, public ::testing::WithParamInterface<PasteTargetSpec> {
  protected:
    void TearDown() override {
        if (HasFailure() && target) {
            std::cerr << "--- " << GetParam().name << " output ---\n" << target->output();
        }
        target.reset();
        E2ETest::TearDown();
    }

    std::unique_ptr<PasteTarget> target;
};

TEST_P(RealApps, ThePhraseLandsAndTheClipboardAndSelectionComeBackByteForByte) {
    TalvexSession::Options options;
    options.phrase = phrase;
    auto& s = start(options);
    target = std::make_unique<PasteTarget>(s, GetParam());
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";
    const std::string waiting = target->waitUntilReady();
    ASSERT_EQ(waiting, "") << "the application did not come up";

    const std::map<std::string, std::string> copied{
        {"UTF8_STRING", "the user's clipboard — grüße\nline two"},
        {"text/html", "<meta charset=\"utf-8\"><b>the user's</b> <i>clipboard</i>"}};
    const std::string selected = "the user's selection ✓";
    s.setClipboard(copied);
    s.setPrimary(selected);
    ASSERT_EQ(s.clipboard("UTF8_STRING"), copied.at("UTF8_STRING"));
    ASSERT_EQ(s.primary("UTF8_STRING"), selected);

    s.dictate();

    ASSERT_TRUE(s.waitForLog("paste rdp=false")) << "nothing was pasted";
    const std::string log = s.log();
    const auto at = log.find("paste rdp=false");
    // "paste rdp=false keys=… steps … primary=N …": the keys chosen for this application, and
    // the PRIMARY step when the text went there too.
    const std::string pasted = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(pasted.rfind("paste rdp=false keys=" + GetParam().keys + " ", 0), 0U) << pasted;
    EXPECT_EQ(pasted.find(" primary=") != std::string::npos, GetParam().usesPrimary) << pasted;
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
}

INSTANTIATE_TEST_SUITE_P(Targets, RealApps, ::testing::ValuesIn(targets),
                         [](const auto& target) { return target.param.name; });

}  // namespace
