// Faults around a local paste with the real pasteboard: an owner that never answers, and the
// user copying something else before the restore.
#include "tests/integration/paste/PasterX11Fixture.h"
#include "tests/support/TestWindow.h"

namespace {

class PasterFaultsX11 : public PasterX11Test {
  protected:
    void SetUp() override { ASSERT_TRUE(window.activate()); }

    // Runs the paste keys and waits until the window holds `typed`.
    void keysLand(const std::string& typed) {
        advance(50);
        EXPECT_EQ(result, PasteOutcome::pasted);
        EXPECT_EQ(window.waitForText([&](const std::string& t) { return t == typed; }), typed);
    }

    TestWindow window{x, "Talvexeditor"};
};

TEST_F(PasterFaultsX11, AnOwnerThatNeverAnswersDelaysThePasteByHalfASecondAndIsNotRestored) {
    const auto text = file("text", "partly readable");
    const struct {
        const char* name;
        std::vector<std::string> owner;
        bool early;  // the read started at key down
        std::string stuckOn;
    } cases[] = {
        {"no answer to the type list",
         {"--silent-targets", "UTF8_STRING=" + text},
         false,
         "the item list"},
        {"no answer for one type",
         {"UTF8_STRING=" + text, "image/x-silent=@silent"},
         false,
         "image/x-silent"},
        {"no answer to the read at key down",
         {"--silent-targets", "UTF8_STRING=" + text},
         true,
         "the item list"},
    };
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        std::vector<std::string> argv{CLIPBOARD_PEER};
        argv.insert(argv.end(), c.owner.begin(), c.owner.end());
        const auto requests = (dir.path() / "requests").string();
        auto owner = own(argv, requests);
        if (c.early) {
            paster->prepare();
            advance(2000);  // the user speaks
        }
        const auto before = pasteboard->changeCount();
        const std::string dictated = std::string("dictated, ") + c.name + ". ";
        paste(dictated, workspace->frontmostApplication());
        // The owner got the request it never answers.
        const std::string target = c.stuckOn == "the item list" ? "TARGETS" : c.stuckOn;
        ASSERT_TRUE(pumpUntil([&] {
            return contentsOf(requests).find("request " + target + "\n") != std::string::npos;
        }));
        EXPECT_EQ(paster->pendingRead()->type(), c.stuckOn);
        advance(499);
        EXPECT_EQ(pasteboard->changeCount(), before) << "the paste waits up to 500 ms";
        advance(1);
        EXPECT_NE(pasteboard->changeCount(), before) << "the paste goes on";
        typed += dictated;
        keysLand(typed);

        EXPECT_NE(line("paste rdp=false").find("restore=unsaved saved=0 item(s) prev=none"),
                  std::string::npos)
            << line("paste rdp=false");
        EXPECT_NE(line("paste slow")
                      .find("the previous clipboard didn't answer (reading " + c.stuckOn +
                            "); not restored"),
                  std::string::npos)
            << line("paste slow");
        EXPECT_FALSE(line("restore unsaved: the previous clipboard couldn't be read").empty());
        // Our write took the clipboard from the owner: the read in flight ends without its
        // data, and what it had is not kept as a copy of any clipboard.
        ASSERT_TRUE(pumpUntil([&] { return paster->pendingRead()->finished; }));
        EXPECT_FALSE(paster->memo().cache.has_value());
        advance(300);
        EXPECT_EQ(xclipOut("UTF8_STRING"), dictated) << "nothing is put back";
        advance(60'000);
        EXPECT_EQ(xclipOut("UTF8_STRING"), std::nullopt) << "our text is cleared after a minute";
        EXPECT_FALSE(line("copied text cleared after 60 s").empty());
    }
}

// A very large clipboard read while the user speaks comes back byte for byte; one over the
// pasteboard's limit of 100 MiB per type is not read, and the paste says it could not be saved
// (it is not taken for an empty clipboard).
TEST_F(PasterFaultsX11, AHundredMegabyteClipboardComesBackAndOneOverTheLimitIsNotSaved) {
    const struct {
        const char* name;
        std::size_t size;
        bool restored;
        std::string pasteLog;
    } cases[] = {
        {"a 100 MB image", 100'000'000, true, "restore=on saved=1 item(s) prev=early"},
        {"an image over the limit", (std::size_t{100} << 20) + 1, false,
         "restore=unsaved saved=0 item(s) prev=none"},
    };
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        const Pairs image{{"image/png", "\x89PNG\r\n\x1A\n" + randomBytes(c.size - 8, 11)}};
        auto user = xclipIn(image.at("image/png"), "image/png");
        paster->prepare();
        ASSERT_TRUE(pumpUntil([&] { return paster->pendingRead()->finished; }, 60'000));
        advance(2000);  // the user speaks
        const std::string dictated = std::string("dictated over ") + c.name + ". ";
        const auto ours = pasteAndWaitForWrite(dictated);
        typed += dictated;
        keysLand(typed);
        EXPECT_NE(line("paste rdp=false").find(c.pasteLog), std::string::npos)
            << line("paste rdp=false");

        advance(300);
        if (c.restored) {
            EXPECT_NE(pasteboard->changeCount(), ours);
            EXPECT_EQ(xclipSummary(image), summary(image));
        } else {
            EXPECT_FALSE(line("clipboard read: the data is over the size limit; not read").empty());
            EXPECT_EQ(line("clipboard cleared"), "") << "it was not empty";
            EXPECT_EQ(xclipOut("UTF8_STRING"), dictated);
            advance(60'000);
            EXPECT_EQ(xclipOut("UTF8_STRING"), std::nullopt)
                << "our text is cleared after a minute";
        }
    }
}

TEST_F(PasterFaultsX11, TheUsersNewClipboardWinsOverTheRestore) {
    auto before = xclipIn("copied before the dictation", "UTF8_STRING");
    const auto ours = pasteAndWaitForWrite("dictated ");
    keysLand("dictated ");
    auto now = xclipIn("copied while the text was pasted", "UTF8_STRING");
    EXPECT_NE(pasteboard->changeCount(), ours);
    advance(300);
    EXPECT_FALSE(line("clipboard changed since paste; not restoring").empty());
    EXPECT_EQ(xclipOut("UTF8_STRING"), "copied while the text was pasted");
    EXPECT_TRUE(now->running()) << "the user's copy still owns the clipboard";
}

}  // namespace
