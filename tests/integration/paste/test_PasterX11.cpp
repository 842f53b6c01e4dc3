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

}  // namespace
