#pragma once

#include <cstdint>
#include <optional>

#include <memory>

#include "DictationKit/Dispatch.h"
#include "DictationKit/FocusTarget.h"
#include "DictationKit/PasteMethod.h"

class KeyPoster;
class ModifierState;
class Workspace;

// What the key posting uses; held by the paste queue's job while it runs.
struct PasteKeysDevices {
    MainQueue& main;
    std::shared_ptr<KeyPoster> keys;
    std::shared_ptr<ModifierState> modifiers;
    std::shared_ptr<Workspace> workspace;
};

// What the key posting of one paste measured.
struct PasteKeysRun {
    bool sameFocus = false;
    std::int64_t hotkeyMs = 0;  // the hotkey-release wait
    std::int64_t focusMs = 0;   // the focus check on the main thread
    std::int64_t chordMs = 0;   // posting the chord
    std::int64_t postedAt = 0;  // uptime right after the last event
};

// The paste queue's part of a paste: wait for the hotkey's modifier to be let go, check on the
// main thread (synchronously) that `target` is still frontmost, and post the chord of `method`
// with its pauses. Posts nothing when the focus moved. Every sleep goes through the main queue's
// clock.
PasteKeysRun runPasteKeys(const PasteKeysDevices& devices, const std::optional<FocusTarget>& target,
                          PasteMethod method, std::uint64_t releaseMask);
