// The real application in a KDE Plasma session (a headless KWin on the session's bus): it
// chooses KWin for the focused window, loads its KWin script while it runs and unloads it when
// it quits.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/E2ETest.h"
#include "tests/support/KWinSession.h"

namespace {

class KWinPlasma : public E2ETest {
  protected:
    // Whether KWin has a script of that name loaded.
    static bool scriptLoaded(const KWinSession& kwin, const std::filesystem::path& dir,
                             const std::string& name) {
        const auto out = dir / "loaded.out";
        kwin.call({"/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "string:" + name},
                  out.string());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("boolean true") != std::string::npos;
    }
};

TEST_F(KWinPlasma, TalvexLoadsItsKWinScriptWhileItRunsAndUnloadsItAtQuit) {
    TalvexSession::Options options;
    options.launch = false;
    auto& s = start(options);
    // KWin on the session's bus, where the Secret Service is too.
    KWinSession kwin(false, {}, s.secrets().address());
    for (const auto& [name, value] : kwin.env()) {
        s.setEnv(name, value);
    }
    EXPECT_FALSE(scriptLoaded(kwin, s.root(), "talvex-focus"));
    s.launch();
    ASSERT_TRUE(s.waitForLog("focus=kwin"));
    // No key watch here without the desktop portal: the model loaded is the end of the start.
    ASSERT_TRUE(s.waitForLog("model " + TalvexSession::modelId + " load ok", 60000));
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return scriptLoaded(kwin, s.root(), "talvex-focus"); }, 10000));
    // The scripts' private folder in the runtime folder, while it runs.
    const auto scriptFolders = [&] {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(s.root() + "/run")) {
            found += entry.path().filename().string().rfind("talvex-kwin-", 0) == 0 ? 1 : 0;
        }
        return found;
    };
    EXPECT_EQ(scriptFolders(), 1);
    EXPECT_EQ(s.quit(), 0);
    EXPECT_FALSE(scriptLoaded(kwin, s.root(), "talvex-focus"));
    EXPECT_EQ(scriptFolders(), 0);
    EXPECT_EQ(s.log().find("KWin did not"), std::string::npos);
}

}  // namespace
