#include <gtest/gtest.h>

#include <string>
#include <tuple>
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
               {"rect", {{"x", pid}, {"y", 20}, {"width", 300}, {"height", 200}}},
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
           {"name", "__i3"},
           {"rect", {{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}},
           {"nodes", json::array()}},
          {{"type", "output"},
           {"name", "HEADLESS-1"},
           {"focused", false},
           {"rect", {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}}},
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
    bare["nodes"][1]["nodes"][0]["nodes"][0]["nodes"][0]["app_id"] = nullptr;
    bare["nodes"][1]["nodes"][0]["nodes"][0]["nodes"][0]["focused"] = true;
    EXPECT_EQ(SwayTree::focusedWindow(bare), (FocusTarget{101, std::nullopt}));
    EXPECT_EQ(SwayTree::focusedWindow(json::array()), std::nullopt);
}

TEST(SwayTree, TheFocusedAreaIsTheFocusedOutputWithTheFocusedWindow) {
    using SwayTree::FocusedArea;
    using SwayTree::Rect;
    const Rect headless{0, 0, 1280, 720};
    const Rect second{1280, 0, 800, 600};
    // A second output, right of the first, whose empty workspace can hold the focus.
    const auto withSecond = [&](bool workspaceFocused) {
        json t = tree(0);
        t["focused"] = false;
        t["nodes"].push_back({{"type", "output"},
                              {"name", "HEADLESS-2"},
                              {"rect", {{"x", 1280}, {"y", 0}, {"width", 800}, {"height", 600}}},
                              {"nodes",
                               {{{"type", "workspace"},
                                 {"focused", workspaceFocused},
                                 {"rect", {{"x", 1280}, {"y", 0}, {"width", 800}, {"height", 600}}},
                                 {"nodes", json::array()}}}}});
        return t;
    };
    json unmeasured = tree(101);
    unmeasured["nodes"][1]["nodes"][0]["nodes"][0]["nodes"][0].erase("rect");
    const std::vector<std::tuple<std::string, json, std::optional<FocusedArea>>> cases{
        {"a tiled window", tree(101), FocusedArea{headless, Rect{101, 20, 300, 200}}},
        {"a floating window", tree(103), FocusedArea{headless, Rect{103, 20, 300, 200}}},
        {"the root: the first output, no window", tree(0), FocusedArea{headless, std::nullopt}},
        {"an empty workspace on the second output", withSecond(true),
         FocusedArea{second, std::nullopt}},
        {"nothing focused: the first output", withSecond(false),
         FocusedArea{headless, std::nullopt}},
        {"a window without a rectangle", unmeasured, FocusedArea{headless, std::nullopt}},
        {"only the scratchpad output", json{{"nodes", {tree(0)["nodes"][0]}}}, std::nullopt},
        {"no outputs", json{{"nodes", json::array()}}, std::nullopt},
        {"not a tree", json::array(), std::nullopt},
    };
    for (const auto& [name, t, expected] : cases) {
        EXPECT_EQ(SwayTree::focusedArea(t), expected) << name;
    }
}

TEST(SwayTree, FindsWindowsOfAProcessAtAnyDepth) {
    for (const int pid : {101, 102, 103}) {
        EXPECT_TRUE(SwayTree::hasWindowOf(tree(0), pid)) << pid;
    }
    EXPECT_FALSE(SwayTree::hasWindowOf(tree(0), 104));
    EXPECT_FALSE(SwayTree::hasWindowOf(json{{"nodes", "not a list"}}, 101));
}

}  // namespace
