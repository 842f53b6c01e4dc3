// The first launch of the real talvex under Xvfb (openbox, trayer, PulseAudio, gnome-keyring,
// a local model server): the onboarding windows as a user meets them, keys typed through the X
// server, the key saved in the real Secret Service. Saves the screenshots of the three windows.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/e2e/E2ETest.h"

namespace {

const std::string service = "app.talvex.Talvex";

class OnboardingApp : public E2ETest {
  protected:
    // A first launch: no preferences at all, no key.
    TalvexSession& firstLaunch() {
        TalvexSession::Options options;
        options.preferences = nullptr;
        return start(options);
    }
    // Waits for the window titled `title`, gives it the focus and lets it draw.
    std::uint32_t focus(TalvexSession& s, const std::string& title) {
        const auto window = s.findWindow(title);
        if (!window) {
            ADD_FAILURE() << "no window \"" << title << "\"";
            return 0;
        }
        EXPECT_TRUE(s.activate(*window));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return *window;
    }
    void key(TalvexSession& s, const std::string& name) { s.xdotool({"key", name}); }
};

TEST_F(OnboardingApp, FirstLaunchShowsTheKeyWindowThenTheKeysThenGetsReady) {
    TalvexSession& s = firstLaunch();
    const auto cleanup = focus(s, "Turn on cleanup");
    ASSERT_NE(cleanup, 0u);
    s.screenshot(cleanup, s.screenshotPath("onboarding-cleanup"));
    EXPECT_FALSE(s.visibleWindow("Choose your keys").has_value());

    // Escape is the window's "Not now".
    key(s, "Escape");
    const auto keys = focus(s, "Choose your keys");
    ASSERT_NE(keys, 0u);
    EXPECT_FALSE(s.visibleWindow("Turn on cleanup").has_value());
    EXPECT_TRUE(s.waitForLog("onboarding: onboardingAPIKeyDone"));
    s.screenshot(keys, s.screenshotPath("onboarding-keys"));

    // Return is the window's "Continue".
    key(s, "Return");
    EXPECT_TRUE(s.waitForLog("onboarding: onboardingHotkeysDone"));
    EXPECT_TRUE(s.waitForStatus("Ready", 60000));
    EXPECT_TRUE(s.waitUntilReady());
    const auto prefs = s.preferences();
    EXPECT_EQ(prefs.value("onboardingAPIKeyDone", false), true);
    EXPECT_EQ(prefs.value("onboardingHotkeysDone", false), true);
    EXPECT_EQ(prefs.value("providerChosen", false), true);
    EXPECT_EQ(prefs.value("writeHotkeyCode", 0), 54);
    EXPECT_EQ(prefs.value("writeModeEnabled", false), true);
    EXPECT_TRUE(s.log().find("write key -> Right Super") != std::string::npos);
    // Every grant holds on a real X server: the permissions window stays shut.
    EXPECT_FALSE(s.visibleWindow("Talvex Permissions").has_value());

    // The permissions window from the menu: the last three entries are Permissions…, Open Log
    // and Quit.
    s.openMenu();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const char* step : {"Up", "Up", "Up", "Return"}) {
        key(s, step);
    }
    const auto permissions = focus(s, "Talvex Permissions");
    ASSERT_NE(permissions, 0u);
    // The ticker redraws every second; give it a tick so the hint shows the live hotkey.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    s.screenshot(permissions, s.screenshotPath("permissions"));
    key(s, "Escape");
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return !s.visibleWindow("Talvex Permissions").has_value(); }, 10000));

    // The next launch shows no onboarding window.
    s.quit();
    const auto before = s.log().size();
    s.launch();
    EXPECT_TRUE(s.waitForLog("model " + TalvexSession::modelId + " load ok", 60000, before));
    EXPECT_FALSE(s.visibleWindow("Turn on cleanup").has_value());
    EXPECT_FALSE(s.visibleWindow("Choose your keys").has_value());
}

TEST_F(OnboardingApp, AKeySavedInTheWindowGoesToTheSecretServiceAndAsksForTheConfirmation) {
    TalvexSession& s = firstLaunch();
    ASSERT_NE(focus(s, "Turn on cleanup"), 0u);
    // The key field has the focus when the window opens.
    s.xdotool({"type", "--delay", "15", "sk-ant-e2e-onboarding"});
    key(s, "Return");
    EXPECT_TRUE(s.waitForLog("first-run: provider=claude API key saved to keyring"));
    EXPECT_TRUE(TalvexSession::waitUntil(
        [&] { return s.secrets().lookup(service, "anthropic").has_value(); }, 10000));
    EXPECT_EQ(s.secrets().lookup(service, "anthropic"), "sk-ant-e2e-onboarding");
    EXPECT_TRUE(s.waitForLog("cleanup engine claude"));

    // The cloud confirmation comes up (an alert titled with the application's name); its first
    // button, Continue, answers Return.
    EXPECT_TRUE(s.waitForLog("cleanup engine chosen by the user (claude)"));
    ASSERT_NE(focus(s, "Talvex"), 0u);
    key(s, "Return");
    EXPECT_TRUE(s.waitForLog("claude confirmation: continue"));
    EXPECT_EQ(s.log().find("sk-ant-e2e-onboarding"), std::string::npos)
        << "the key never reaches the log";
    EXPECT_TRUE(s.waitForLog("onboarding: onboardingAPIKeyDone"));
}

}  // namespace
