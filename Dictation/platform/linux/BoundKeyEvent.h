#pragma once

#include <cstdint>

#include "Dictation/platform/KeyboardTap.h"

// The event a tap delivers for a press or release of a key it only hears of as a whole (a bound
// key of the desktop: sway's bindings, the portal's shortcuts), as X11 would deliver it: a
// modifier key as a change of the modifier flags, any other key as key-down or key-up.
KeyEvent boundKeyEvent(std::uint16_t key, bool pressed);
