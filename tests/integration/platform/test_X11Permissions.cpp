#include "Dictation/platform/linux/X11Permissions.h"

#include <gtest/gtest.h>

#include "tests/support/FakeWorkspace.h"
#include "tests/support/XServer.h"

namespace {

// On a real X server every permission is granted; only the test doubles ever deny.
TEST(X11Permissions, GrantedOnARealDisplay) {
    XServer x(false);
    FakeWorkspace workspace;
    X11Permissions permissions(workspace, "file:///usr/share/doc/talvex/README.md#permissions",
                               x.display());
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::authorized);
    EXPECT_TRUE(permissions.accessibilityTrusted());
    EXPECT_TRUE(permissions.inputMonitoringGranted());
    EXPECT_TRUE(permissions.accessibilityTrustedWithPrompt());
    EXPECT_TRUE(permissions.requestInputMonitoring());
}

TEST(X11Permissions, NoDisplayMeansNoKeysUntilARequestFindsOne) {
    FakeWorkspace workspace;
    X11Permissions permissions(workspace, "file:///readme#permissions", ":4711");
    EXPECT_FALSE(permissions.accessibilityTrusted());
    EXPECT_FALSE(permissions.inputMonitoringGranted());
    EXPECT_FALSE(permissions.requestInputMonitoring());
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::authorized);
}

TEST(X11Permissions, AnswersFromTheCacheAndAsksAgainOnRequest) {
    auto x = std::make_unique<XServer>(false);
    FakeWorkspace workspace;
    X11Permissions permissions(workspace, "file:///readme#permissions", x->display());
    EXPECT_TRUE(permissions.inputMonitoringGranted());
    x.reset();
    // A check makes no round trip, so it still answers from the cache; a request asks the
    // server again, finds it gone, and from then on the checks say so.
    EXPECT_TRUE(permissions.inputMonitoringGranted());
    EXPECT_FALSE(permissions.requestInputMonitoring());
    EXPECT_FALSE(permissions.inputMonitoringGranted());
    EXPECT_FALSE(permissions.accessibilityTrusted());
}

TEST(X11Permissions, EverySettingsPageOpensThePermissionsSection) {
    FakeWorkspace workspace;
    X11Permissions permissions(workspace, "file:///readme#permissions", ":4711");
    permissions.openSettings(PermissionPage::microphone);
    permissions.openSettings(PermissionPage::accessibility);
    permissions.openSettings(PermissionPage::inputMonitoring);
    EXPECT_EQ(workspace.opened, std::vector<std::string>(3, "file:///readme#permissions"));
}

}  // namespace
