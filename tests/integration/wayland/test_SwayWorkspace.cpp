#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Dictation/platform/linux/wayland/SwayWorkspace.h"
#include "tests/integration/wayland/SwayFixture.h"
#include "tests/support/FootWindow.h"

namespace {

class SwayWorkspaceTest : public SwayFixture {
  protected:
    SwayWorkspace workspace{nullptr, sway->ipcSocket()};
};

TEST_F(SwayWorkspaceTest, TheFocusedWindowGivesPidAndAppIdAndActivationMovesTheFocus) {
    FootWindow first(*sway, "org.example.First");
    ASSERT_TRUE(first.waitFocused());
    EXPECT_EQ(workspace.frontmostApplication(),
              (FocusTarget{first.pid(), std::string("org.example.First")}));
    FootWindow second(*sway, "org.remmina.Remmina");
    ASSERT_TRUE(second.waitFocused());
    EXPECT_EQ(workspace.frontmostApplication(),
              (FocusTarget{second.pid(), std::string("org.remmina.Remmina")}));
    EXPECT_TRUE(workspace.hasApplication(first.pid()));
    EXPECT_TRUE(workspace.activate(first.pid()));
    EXPECT_TRUE(first.waitFocused());
    EXPECT_EQ(workspace.frontmostApplication()->pid, first.pid());
    EXPECT_FALSE(workspace.hasApplication(999999));
    EXPECT_FALSE(workspace.activate(999999));
}

TEST_F(SwayWorkspaceTest, NoFrontmostApplicationWithoutAWindowOrWithoutSway) {
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    SwayWorkspace gone(nullptr, "/nonexistent/sway-ipc.sock");
    EXPECT_EQ(gone.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(gone.activate(1));
    EXPECT_FALSE(gone.open("file:///tmp"));
}

}  // namespace
