#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "DictationKit/FocusTarget.h"

// How a paste ended: the paste keys were posted; the focus moved before them and the text was
// left on the clipboard; or the clipboard (or the selection the target pastes) could not be
// written, so nothing was pasted and no keys were posted.
enum class PasteOutcome { pasted, focusMoved, clipboardFailed };

// Puts finished text into the focused application, saving and restoring the clipboard. Every
// operation starts on the main thread; the controller is its only caller.
class Paster {
  public:
    using Done = std::function<void(PasteOutcome outcome)>;
    using KeyCodeSource = std::function<std::int64_t()>;
    virtual ~Paster() = default;

    // Pastes `text` into `target`. `preMs` is the time the controller spent on its own checks
    // before this call (the "pre" step of the paste log). `done` runs exactly once on the main
    // thread with the paste's outcome.
    virtual void paste(const std::string& text, const std::optional<FocusTarget>& target,
                       std::int64_t preMs, Done done) = 0;
    // Leaves `text` on the clipboard for the user to paste by hand.
    virtual void copy(const std::string& text) = 0;
    // Starts the early read of the clipboard, at key down.
    virtual void prepare() = 0;
    // Sets up the key-posting machinery once at start-up, posting nothing.
    virtual void warmUp() = 0;
    // Where the Paster asks for the key code of the key that started the current dictation
    // (the Write key in Write mode, else the hold-to-talk key), for its hotkey-release wait.
    virtual void setHotkeyCodeSource(KeyCodeSource source) = 0;
};
