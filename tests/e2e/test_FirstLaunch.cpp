// A first launch with no preferences: the onboarding windows, then the model download with its
// percentage, the check of its digest, the load, and "Ready".
#include <regex>
#include <string>

#include "tests/e2e/E2ETest.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class FirstLaunch : public E2ETest {};

TEST_F(FirstLaunch, TheOnboardingWindowsThenTheDownloadWithItsPercentageThenReady) {
    TalvexSession::Options options;
    options.preferences = nullptr;
    // About two seconds of download, so that the percentage moves through several values.
    options.downloadChunkBytes = 512 * 1024;
    options.downloadChunkDelayMs = 60;
    auto& s = start(options);

    // "Turn on cleanup": "Not now" answers the Escape key.
    const auto keyWindow = s.findWindow("Turn on cleanup");
    ASSERT_TRUE(keyWindow) << "no first-run key window";
    EXPECT_TRUE(s.waitForLog("onboarding: API key window (engine "));
    EXPECT_EQ(s.visibleWindow("Choose your keys"), std::nullopt) << "one window at a time";
    ASSERT_TRUE(s.activate(*keyWindow));
    s.xdotool({"key", "Escape"});
    EXPECT_TRUE(s.waitForLog("onboarding: onboardingAPIKeyDone"));

    // "Choose your keys": "Continue" answers the Return key.
    const auto hotkeysWindow = s.findWindow("Choose your keys");
    ASSERT_TRUE(hotkeysWindow) << "no hotkeys window";
    EXPECT_TRUE(s.waitForLog("onboarding: hotkeys window"));
    ASSERT_TRUE(s.activate(*hotkeysWindow));
    s.xdotool({"key", "Return"});
    EXPECT_TRUE(s.waitForLog("onboarding: onboardingHotkeysDone"));

    // The model: downloaded with the percentage in the status, verified, loaded; then "Ready".
    ASSERT_TRUE(s.waitForLog("model " + TalvexSession::modelId + " load ok", 60000));
    EXPECT_TRUE(s.waitForStatus("Ready", 10000)) << s.status();
    const std::string log = s.log();
    EXPECT_TRUE(contains(log, "model " + TalvexSession::modelId + " downloaded, sha256 verified"));
    EXPECT_LT(log.find("onboarding: onboardingHotkeysDone"), log.find("downloaded, sha256"))
        << "the set-up follows the onboarding";

    // Every status on the way: "Downloading model…", then whole percentages that only grow,
    // then "Ready".
    const auto statuses = s.statuses();
    const std::regex percent("Downloading model\xE2\x80\xA6 ([0-9]+)%");
    std::vector<int> percentages;
    for (const auto& status : statuses) {
        std::smatch m;
        if (std::regex_match(status, m, percent)) {
            percentages.push_back(std::stoi(m[1]));
        }
    }
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Downloading model\xE2\x80\xA6"),
              statuses.end());
    EXPECT_GE(percentages.size(), 3U) << "the percentage moves while the model downloads";
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_TRUE(std::adjacent_find(percentages.begin(), percentages.end()) == percentages.end())
        << "each percentage is shown once";
    EXPECT_EQ(statuses.back(), "Ready");

    // The onboarding is remembered.
    const auto prefs = s.preferences();
    EXPECT_EQ(prefs.value("onboardingAPIKeyDone", false), true);
    EXPECT_EQ(prefs.value("onboardingHotkeysDone", false), true);
}

}  // namespace
