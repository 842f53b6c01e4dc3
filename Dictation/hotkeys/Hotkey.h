#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Dictation/platform/KeyboardTap.h"
#include "DictationKit/Trigger.h"

class MainQueue;
class PreferenceStore;
class WorkItem;

// Watches the whole session's keyboard for one key held on its own and turns its holds into
// three callbacks: down (start), up (stop) and cancel (another key went down during the hold),
// and tells of every press of Escape.
// The key's own events are swallowed, except for the keys other programs need as ordinary
// modifiers (HotkeyPassThrough), which pass and count as a hold only after 250 ms.
// Everything runs on the main thread; so do the callbacks. Owners install callbacks that hold
// them weakly.
class Hotkey {
  public:
    using Callback = std::function<void()>;

    // Watches `keyCode` (−1 watches nothing).
    Hotkey(std::int64_t keyCode, KeyboardTaps& taps, MainQueue& main);
    // Watches the stored "hotkeyCode".
    Hotkey(const PreferenceStore& preferences, KeyboardTaps& taps, MainQueue& main);
    ~Hotkey();
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;

    // The key held down (immediately, or after 250 ms for pass-through keys).
    Callback onDown = [] {};
    // The key went up after onDown.
    Callback onUp = [] {};
    // Another key went down during the hold, after onDown.
    Callback onCancel = [] {};
    // Escape went down (after onCancel when it ends a hold). Only taps that see every key (X11)
    // tell of it.
    Callback onEscape = [] {};

    std::int64_t keyCode() const { return keyCode_; }
    // Changeable at any time; the next event uses the new code.
    void setKeyCode(std::int64_t keyCode);

    // Installs the tap unless it runs already; true when a tap exists afterwards.
    bool start();
    // Removes the tap and forgets a pending start and the key's down state.
    void stop();

    // A press, release or toggle from the trigger command: the same onDown and onUp as the key's
    // own, at once (no pass-through wait). A hold begun this way is not cancelled by other keys
    // (the desktop shortcut that ran the command is still being let go). False when the key is
    // off (no code) and nothing happened.
    bool trigger(Trigger::Action action);

    bool running() const { return tap_ != nullptr; }
    // Whether the desktop lets a tap watch keys at all (else only trigger() moves the key).
    bool watchable() const { return taps_.watchesKeys(); }
    bool isDown() const { return isDown_; }
    // The current hold was begun by the trigger command.
    bool triggered() const { return triggered_; }
    bool active() const { return active_; }

    // "Right Option", "F13", … or "key " + the code.
    static std::string label(std::int64_t code);

  private:
    TapVerdict handle(const KeyEvent& event);
    void press();
    void release();
    void cancel();
    void cancelPendingStart();
    void updateSwallow();

    std::int64_t keyCode_;
    KeyboardTaps& taps_;
    MainQueue& main_;
    std::unique_ptr<KeyboardTap> tap_;
    bool isDown_ = false;
    bool active_ = false;
    bool triggered_ = false;
    std::shared_ptr<WorkItem> pendingStart_;
};
