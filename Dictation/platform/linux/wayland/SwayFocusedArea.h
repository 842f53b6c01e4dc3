#pragma once

#include <optional>
#include <string>

#include "Dictation/platform/linux/wayland/SwayTree.h"

// Where sway's focus is now (see SwayTree::focusedArea), asked over a connection of its own to
// `socketPath` (empty: $SWAYSOCK); none when sway cannot be reached.
std::optional<SwayTree::FocusedArea> swayFocusedArea(const std::string& socketPath = {});
