#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "DictationKit/FocusTarget.h"

// Reading sway's window tree (the reply to GET_TREE): its windows are the nodes with a pid, in
// "nodes" and "floating_nodes" at any depth.
namespace SwayTree {

// The focused window's process and identifier: its app_id (a native Wayland window) or the
// class of its WM_CLASS (an XWayland window, whose app_id is null); none when no window has the
// focus.
std::optional<FocusTarget> focusedWindow(const nlohmann::json& tree);

// A node's rectangle ("rect") in the desktop's coordinates, y growing downwards.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// Where the focus is on the desktop: its output and, when a window has it, that window.
struct FocusedArea {
    Rect output;
    std::optional<Rect> window;

    bool operator==(const FocusedArea&) const = default;
};

// The output holding the focused node (a window, or an empty workspace) with the focused
// window's rectangle; the first output and no window when nothing on an output has the focus;
// none when there is no output (sway's "__i3" scratchpad output is none).
std::optional<FocusedArea> focusedArea(const nlohmann::json& tree);

// Whether some window belongs to process `pid`.
bool hasWindowOf(const nlohmann::json& tree, std::int32_t pid);

}  // namespace SwayTree
