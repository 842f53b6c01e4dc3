// The local paste with the real pasteboard, key poster and workspace: the text lands in a real
// text window and the user's clipboard comes back byte for byte, as other programs read it.
#include "tests/integration/paste/PasterX11Fixture.h"
#include "tests/support/TestWindow.h"

namespace {

class PasterLocalX11 : public PasterX11Test {};

TEST_F(PasterLocalX11, TextLandsAndTheUsersClipboardComesBackByteForByte) {
    TestWindow window(x, "Talvexeditor");
    ASSERT_TRUE(window.activate());
    const std::string html = "<meta charset=utf-8><b>Grüße</b> <i>世界</i>";
    const std::string text = "Grüße 世界\nsecond line\twith a tab";
    const std::string latin1 = std::string("Gr\xFC\xDF") + "e";
    const std::string png = "\x89PNG\r\n\x1A\n" + randomBytes(5 << 20, 7);  // served by INCR
    const struct {
        const char* name;
        std::function<std::unique_ptr<Process>()> copy;
        Pairs clipboard;
    } cases[] = {
        {"text copied with xclip",
         [&] { return xclipIn(text, "UTF8_STRING"); },
         {{"UTF8_STRING", text}}},
        {"HTML and text from one application",
         [&] {
             return own({CLIPBOARD_PEER, "text/html=" + file("html", html),
                         "UTF8_STRING=" + file("text", text)});
         },
         {{"text/html", html}, {"UTF8_STRING", text}}},
        {"text in UTF-8 and in Latin-1, as older toolkits offer it",
         [&] {
             return own({CLIPBOARD_PEER, "UTF8_STRING=" + file("utf8", "Grüße"),
                         "STRING=" + file("latin1", latin1)});
         },
         {{"UTF8_STRING", "Grüße"}, {"STRING", latin1}}},
        {"a 5 MB PNG copied with xclip",
         [&] { return xclipIn(png, "image/png"); },
         {{"image/png", png}}},
    };
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        auto owner = c.copy();
        const std::string dictated = std::string("dictated ") + c.name + " ✓ ";
        const auto ours = pasteAndWaitForWrite(dictated);
        advance(50);  // the paste delay: the keys go now
        EXPECT_EQ(result, PasteOutcome::pasted);
        typed += dictated;
        EXPECT_EQ(window.waitForText([&](const std::string& t) { return t == typed; }), typed);
        EXPECT_NE(line("paste rdp=false").find("restore=on saved=1 item(s) prev=paste"),
                  std::string::npos)
            << line("paste rdp=false");
        EXPECT_EQ(pasteboard->changeCount(), ours) << "still our text until the restore";

        advance(300);  // the restore delay
        EXPECT_NE(pasteboard->changeCount(), ours);
        EXPECT_EQ(xclipSummary(c.clipboard), summary(c.clipboard));
        const auto targets = xclipOut("TARGETS").value_or("");
        for (const auto& [type, data] : c.clipboard) {
            EXPECT_NE(targets.find(type), std::string::npos) << type << " not offered";
        }
        EXPECT_EQ(targets.find("org.nspasteboard"), std::string::npos)
            << "the markers of our text are gone with it";
    }
}

// A password copied from a password manager (its text with the hint that marks it secret) is
// not put back after the paste: the clipboard is left empty, or as the manager left it when it
// cleared the clipboard during the paste.
TEST_F(PasterLocalX11, APasswordMarkedSecretIsNotPutBack) {
    TestWindow window(x, "Talvexeditor");
    ASSERT_TRUE(window.activate());
    const struct {
        const char* name;
        bool managerClears;
        std::optional<std::string> after;
        const char* note;
    } cases[] = {
        {"still ours at the restore", false, std::nullopt,
         "clipboard not restored: marked secret; our text cleared"},
        {"the manager cleared it during the paste", true, "",
         "clipboard not restored: marked secret; changed since paste, left as it is"},
    };
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        auto manager = own({CLIPBOARD_PEER, "UTF8_STRING=" + file("password", "hunter2"),
                            "x-kde-passwordManagerHint=" + file("hint", "secret")});
        const std::string dictated = std::string("dictated, ") + c.name + ". ";
        const auto ours = pasteAndWaitForWrite(dictated);
        advance(50);  // the paste delay: the keys go now
        EXPECT_EQ(result, PasteOutcome::pasted);
        typed += dictated;
        EXPECT_EQ(window.waitForText([&](const std::string& t) { return t == typed; }), typed);
        EXPECT_NE(line("paste rdp=false").find("restore=secret saved=1 item(s)"), std::string::npos)
            << line("paste rdp=false");
        std::unique_ptr<Process> cleared;
        if (c.managerClears) {
            cleared = own({CLIPBOARD_PEER, "UTF8_STRING=" + file("empty", "")});
            EXPECT_NE(pasteboard->changeCount(), ours);
        }
        advance(300);  // the restore delay
        EXPECT_FALSE(line(c.note).empty());
        EXPECT_EQ(xclipOut("UTF8_STRING"), c.after);
        for (const auto& l : logs.lines()) {
            EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
        }
    }
}

}  // namespace
