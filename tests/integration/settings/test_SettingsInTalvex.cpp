// The settings window and the cleanup problem report in the real talvex, reached from the tray
// icon's menu with the keyboard as a user would.
#include <string>

#include "tests/e2e/E2ETest.h"

namespace {

class SettingsInTalvex : public E2ETest {
  protected:
    // Opens the tray menu and chooses the row `ups` rows above its bottom (separators are
    // skipped by the menu's keyboard navigation).
    void chooseFromBottom(int ups) {
        session->openMenu();
        ASSERT_TRUE(session->findWindow("Ready", 10000).has_value() ||
                    session->findWindow("Ready \u2014 Talvex", 1000).has_value())
            << "the menu did not open";
        std::vector<std::string> keys{"key", "--delay", "100"};
        for (int i = 0; i < ups; ++i) {
            keys.push_back("Up");
        }
        keys.push_back("Return");
        session->xdotool(keys);
    }
};

TEST_F(SettingsInTalvex, TheMenuOpensTheSettingsWindowAndTheReportOpensAMailDraft) {
    TalvexSession& s = start();
    ASSERT_TRUE(s.waitUntilReady());

    // Bottom up: Quit, Open Log, Permissions…, Settings…, Add to Vocabulary…, Report a cleanup
    // problem….
    chooseFromBottom(4);
    const auto settings = s.findWindow("Talvex Settings", 15000);
    ASSERT_TRUE(settings.has_value()) << "no settings window";

    chooseFromBottom(6);
    const auto alert = s.findWindow("Talvex", 15000);
    ASSERT_TRUE(alert.has_value()) << "no report alert";
    ASSERT_TRUE(s.activate(*alert));
    s.xdotool({"key", "Return"});  // Continue is the default button
    EXPECT_TRUE(s.waitForLog(
        "report a cleanup problem: mail draft opened (last dictation not included)", 15000))
        << s.log();
    // The draft went to the session's stand-in opener, addressed to support, and to nothing else.
    const auto opened = s.opened();
    ASSERT_EQ(opened.size(), 1u) << s.log();
    EXPECT_EQ(opened[0].rfind("mailto:support@talvex.app?", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("subject="), std::string::npos) << opened[0];
}

}  // namespace
