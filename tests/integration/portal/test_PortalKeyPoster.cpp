// The paste keys through the portal's RemoteDesktop: the keys arrive in order with their kernel
// codes, the grant's restore token is kept (mode 0600) and sent at the next start, a declined
// grant or a missing portal leaves the keys not granted with one log line and the paste copying
// instead, and the portal going away mid-session ends the grant without a crash.
#include "Dictation/platform/linux/portal/PortalKeyPoster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/platform/linux/wayland/DesktopPermissions.h"
#include "DictationKit/PasteChord.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PortalStandIn.h"
#include "tests/support/SecretService.h"

namespace {

using Key = PortalStandIn::Key;

// Polls a condition of another thread or process, for up to 5 s of real time.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t linesWith(const LogCapture& log, const std::string& part) {
    const auto lines = log.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(part) != std::string::npos;
    }));
}

class PortalKeyPosterTest : public ::testing::Test {
  protected:
    std::filesystem::path tokenFile() const { return state_.path() / "talvex" / "grant"; }

    SecretService bus_{false};
    TempDir state_;
    LogCapture log_;
};

TEST_F(PortalKeyPosterTest, PasteKeysArriveInOrderWithTheirKernelCodes) {
    PortalStandIn portal(PORTAL_STANDIN, bus_.address(), {});
    PortalKeyPoster poster(tokenFile(), bus_.address());
    ASSERT_TRUE(eventually([&] { return poster.answered(); }));
    ASSERT_TRUE(poster.granted());
    EXPECT_EQ(poster.refusal(), "");

    struct Case {
        const char* name;
        std::vector<KeyStep> steps;
        std::vector<Key> keys;
    };
    const std::vector<Case> cases{
        // Control, V: Left Control 29, V 47.
        {"ctrl+v",
         {{59, true}, {9, true}, {9, false}, {59, false}},
         {{29, 1}, {47, 1}, {47, 0}, {29, 0}}},
        // Command+V is typed as Ctrl+V.
        {"cmd+v",
         {{55, true}, {9, true}, {9, false}, {55, false}},
         {{29, 1}, {47, 1}, {47, 0}, {29, 0}}},
        // Ctrl+Shift+V for terminals: Left Shift 42.
        {"ctrl+shift+v",
         {{59, true}, {56, true}, {9, true}, {9, false}, {56, false}, {59, false}},
         {{29, 1}, {42, 1}, {47, 1}, {47, 0}, {42, 0}, {29, 0}}},
        // Shift+Help is Shift+Insert: Insert 110.
        {"shift+insert",
         {{56, true}, {114, true}, {114, false}, {56, false}},
         {{42, 1}, {110, 1}, {110, 0}, {42, 0}}},
    };
    std::vector<Key> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const KeyStep& step : c.steps) {
            EXPECT_TRUE(poster.post(step));
        }
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(portal.keys(), expected);
    }
    // A key with no position (Fn) is not sent.
    EXPECT_FALSE(poster.post({63, true}));
    EXPECT_EQ(portal.keys(), expected);
    EXPECT_EQ(poster.flagsNow(), 0U);
}

TEST_F(PortalKeyPosterTest, TheGrantIsKeptPrivatelyAndRestoredAtTheNextStart) {
    PortalStandIn portal(PORTAL_STANDIN, bus_.address(), {});
    std::string first;
    {
        PortalKeyPoster poster(tokenFile(), bus_.address());
        ASSERT_TRUE(eventually([&] { return poster.answered(); }));
        ASSERT_TRUE(poster.granted());
        first = readFile(tokenFile());
        EXPECT_TRUE(first.starts_with("standin-grant-")) << first;
        struct stat info {};
        ASSERT_EQ(::stat(tokenFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }
    // The session was closed when the poster went.
    ASSERT_TRUE(eventually([&] { return portal.counts().closed == 1; }));

    PortalKeyPoster again(tokenFile(), bus_.address());
    ASSERT_TRUE(eventually([&] { return again.answered(); }));
    EXPECT_TRUE(again.granted());
    EXPECT_EQ(portal.restoreTokens(), (std::vector<std::string>{"", first}));
    // The restored grant comes with a token of its own, which replaces the old one.
    const std::string second = readFile(tokenFile());
    EXPECT_TRUE(second.starts_with("standin-grant-")) << second;
    EXPECT_NE(second, first);
    EXPECT_FALSE(log_.contains(first));
    EXPECT_FALSE(log_.contains(second));
}

TEST_F(PortalKeyPosterTest, ARestoredGrantNeedsNoNewConsent) {
    PortalStandIn portal(PORTAL_STANDIN, bus_.address(), {});
    {
        PortalKeyPoster poster(tokenFile(), bus_.address());
        ASSERT_TRUE(eventually([&] { return poster.answered(); }));
        ASSERT_TRUE(poster.granted());
    }
    // The user would now decline: the saved grant still starts the keyboard, a poster without it
    // is declined.
    ASSERT_TRUE(portal.decline(true));
    PortalKeyPoster restored(tokenFile(), bus_.address());
    ASSERT_TRUE(eventually([&] { return restored.answered(); }));
    EXPECT_TRUE(restored.granted());
    PortalKeyPoster fresh(state_.path() / "other" / "grant", bus_.address());
    ASSERT_TRUE(eventually([&] { return fresh.answered(); }));
    EXPECT_FALSE(fresh.granted());
}

TEST_F(PortalKeyPosterTest, WithoutAGrantTheKeysAreNotGrantedAndTheLogSaysWhyOnce) {
    struct Case {
        const char* name;
        bool portal;
        std::string reason;
    };
    const Case cases[] = {
        {"declined", true, "the remote desktop keyboard was declined"},
        {"no portal", false, "the desktop portal made no remote desktop session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        std::unique_ptr<PortalStandIn> portal;
        if (c.portal) {
            portal = std::make_unique<PortalStandIn>(PORTAL_STANDIN, bus_.address(),
                                                     PortalStandIn::Options{.decline = true});
        }
        auto poster = std::make_shared<PortalKeyPoster>(tokenFile(), bus_.address());
        ASSERT_TRUE(eventually([&] { return poster->answered(); }));
        EXPECT_FALSE(poster->granted());
        EXPECT_TRUE(poster->refusal().starts_with(c.reason)) << poster->refusal();
        EXPECT_FALSE(poster->post({59, true}));
        if (portal) {
            EXPECT_EQ(portal->keys(), std::vector<Key>{});
        }
        EXPECT_FALSE(std::filesystem::exists(tokenFile()));
        EXPECT_EQ(linesWith(log_, "paste keys:"), 1U);
        EXPECT_TRUE(log_.contains("paste keys: " + c.reason));
        EXPECT_TRUE(log_.contains("copied to the clipboard to paste with Ctrl+V"));

        // The Permissions grants follow the portal's answer: no paste keys, with the reason, so
        // the paste copies the text instead.
        FakeWorkspace workspace;
        DesktopPermissions permissions(workspace, "",
                                       {[poster] { return poster->granted(); },
                                        true,
                                        {},
                                        [poster] { return poster->refusal(); }});
        EXPECT_FALSE(permissions.accessibilityTrusted());
        EXPECT_EQ(permissions.desktopLimits(),
                  std::vector<std::string>{"Paste keys: " + poster->refusal()});
    }
}

TEST_F(PortalKeyPosterTest, ThePortalClosingTheSessionOrGoingAwayEndsTheGrant) {
    struct Case {
        const char* name;
        bool closeSessions;  // else the portal goes away
        std::string reason;
    };
    const Case cases[] = {
        {"sessions closed", true, "the desktop closed the remote desktop session"},
        {"portal gone", false, "the desktop portal went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalStandIn portal(PORTAL_STANDIN, bus_.address(), {});
        PortalKeyPoster poster(tokenFile(), bus_.address());
        ASSERT_TRUE(eventually([&] { return poster.answered(); }));
        ASSERT_TRUE(poster.granted());
        EXPECT_TRUE(poster.post({59, true}));
        log_.clear();

        if (c.closeSessions) {
            ASSERT_TRUE(portal.closeSessions());
        } else {
            portal.stop();
        }
        ASSERT_TRUE(eventually([&] { return !poster.granted(); }));
        EXPECT_FALSE(poster.post({59, false}));
        EXPECT_EQ(poster.refusal(), c.reason);
        EXPECT_EQ(linesWith(log_, "paste keys:"), 1U);
        EXPECT_TRUE(log_.contains("paste keys: " + c.reason));
    }
}

TEST_F(PortalKeyPosterTest, ARestartedPortalIsAskedAgainWithTheSavedGrant) {
    auto portal =
        std::make_unique<PortalStandIn>(PORTAL_STANDIN, bus_.address(), PortalStandIn::Options{});
    PortalKeyPoster poster(tokenFile(), bus_.address());
    ASSERT_TRUE(eventually([&] { return poster.granted(); }));
    const std::string saved = readFile(tokenFile());
    portal->stop();
    ASSERT_TRUE(eventually([&] { return !poster.granted(); }));

    portal =
        std::make_unique<PortalStandIn>(PORTAL_STANDIN, bus_.address(), PortalStandIn::Options{});
    ASSERT_TRUE(eventually([&] { return poster.granted(); }));
    EXPECT_TRUE(log_.contains("paste keys: the desktop portal is back"));
    EXPECT_EQ(portal->restoreTokens(), std::vector<std::string>{saved});
    EXPECT_TRUE(poster.post({59, true}));
    EXPECT_EQ(portal->keys(), (std::vector<Key>{{29, 1}}));
}

}  // namespace
