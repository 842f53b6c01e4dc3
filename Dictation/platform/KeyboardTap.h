#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The kinds of event a keyboard tap delivers, with the numbers the system uses for them.
enum class KeyEventType : std::uint32_t {
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    // The tap was switched off because a callback was too slow, or by user input; it stays off
    // until enable() is called.
    tapDisabledByTimeout = 0xFFFFFFFEu,
    tapDisabledByUserInput = 0xFFFFFFFFu,
};

// One keyboard event as the tap sees it, before other applications do.
struct KeyEvent {
    KeyEventType type = KeyEventType::keyDown;
    // The system's virtual key code (61 Right Option, 54 Right Command, …).
    std::uint16_t keyCode = 0;
    // Modifier flags in the event-flags encoding, with the side-specific device bits
    // (0x40 Right Option, 0x10 Right Command, …) of every modifier key held after this event.
    std::uint64_t flags = 0;
    // The source user-data field: PasteChord's tag on the events this system posts itself.
    std::int64_t userData = 0;

    bool operator==(const KeyEvent&) const = default;
};

// What the callback wants done with an event.
enum class TapVerdict { pass, drop };

// A running keyboard tap. It calls its callback on the main thread for every key-down, key-up
// and modifier change of the session, and for the tap-disabled notices. Destroying it removes
// the tap; no callback comes after that.
class KeyboardTap {
  public:
    using Callback = std::function<TapVerdict(const KeyEvent&)>;

    virtual ~KeyboardTap() = default;
    // Switches the tap back on after a tap-disabled notice.
    virtual void enable() = 0;
    // The one key whose events never reach other applications while the tap runs (none: every
    // key passes). Backends that cannot drop an event after the fact (X11) need to know the key
    // in advance; the callback's verdict still says what it wants for each event.
    virtual void swallow(std::optional<std::uint16_t> keyCode) = 0;
    // The one key the callback acts on, swallowed or not (none: no key). Backends that see every
    // key (X11) need not know it; those that only hear of keys they bind (sway) do.
    virtual void watch(std::optional<std::uint16_t> keyCode) { (void)keyCode; }
};

// Creates keyboard taps.
class KeyboardTaps {
  public:
    virtual ~KeyboardTaps() = default;
    // A running tap, or nullptr when none can be created (no permission, no display).
    virtual std::unique_ptr<KeyboardTap> create(KeyboardTap::Callback callback) = 0;
    // False on a desktop that offers no way at all to watch keys: no tap will ever be created,
    // and the trigger command (`talvex --toggle`, bound to one of the desktop's own shortcuts)
    // is the hotkey there.
    virtual bool watchesKeys() const { return true; }
};
