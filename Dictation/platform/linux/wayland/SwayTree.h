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

// Whether some window belongs to process `pid`.
bool hasWindowOf(const nlohmann::json& tree, std::int32_t pid);

}  // namespace SwayTree
