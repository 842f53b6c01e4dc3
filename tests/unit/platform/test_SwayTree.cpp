#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dictation/platform/linux/wayland/SwayTree.h"

namespace {

using nlohmann::json;

// A tree shaped like sway 1.7's: root, output, workspace, containers, windows; a floating
// XWayland window whose app_id is null and whose class is in window_properties.
json tree(int focusedPid) {
    const auto window = [&](int pid, json appId, json props = nullptr) {
        json w{{"type", "con"},
               {"pid", pid},
               {"app_id", appId},
               {"focused", pid == focusedPid},
               {"nodes", json::array()}};
        if (!props.is_null()) {
            w["window_properties"] = props;
        }
        return w;
    };
    return {
        {"type", "root"},
        {"focused", focusedPid == 0},
        {"nodes",
         {{{"type", "output"},
           {"name", "HEADLESS-1"},
           {"focused", false},
           {"nodes",
            {{{"type", "workspace"},
              {"focused", false},
              {"nodes",
               {{{"type", "con"},
                 {"focused", false},
                 {"nodes", {window(101, "foot"), window(102, "org.remmina.Remmina")}}}}},
              {"floating_nodes",
               {window(103, nullptr, {{"class", "xfreerdp"}, {"instance", "xfreerdp"}})}}}}}}}}};
}

TEST(SwayTree, TheFocusedWindowGivesItsPidAndAppIdOrXWaylandClass) {
    const std::vector<std::pair<int, std::optional<FocusTarget>>> cases{
        {101, FocusTarget{101, "foot"}},
        {102, FocusTarget{102, "org.remmina.Remmina"}},
        {103, FocusTarget{103, "xfreerdp"}},  // floating, XWayland: the class
        {0, std::nullopt},                    // the root has the focus: no window
    };
    for (const auto& [focused, expected] : cases) {
        EXPECT_EQ(SwayTree::focusedWindow(tree(focused)), expected) << focused;
    }
    // A window with neither an app_id nor a class still gives its pid.
    json bare = tree(0);
    bare["nodes"][0]["nodes"][0]["nodes"][0]["nodes"][0]["app_id"] = nullptr;
    bare["nodes"][0]["nodes"][0]["nodes"][0]["nodes"][0]["focused"] = true;
    EXPECT_EQ(SwayTree::focusedWindow(bare), (FocusTarget{101, std::nullopt}));
    EXPECT_EQ(SwayTree::focusedWindow(json::array()), std::nullopt);
}

TEST(SwayTree, FindsWindowsOfAProcessAtAnyDepth) {
    for (const int pid : {101, 102, 103}) {
        EXPECT_TRUE(SwayTree::hasWindowOf(tree(0), pid)) << pid;
    }
    EXPECT_FALSE(SwayTree::hasWindowOf(tree(0), 104));
    EXPECT_FALSE(SwayTree::hasWindowOf(json{{"nodes", "not a list"}}, 101));
}

}  // namespace
