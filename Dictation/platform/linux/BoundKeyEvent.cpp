#include "Dictation/platform/linux/BoundKeyEvent.h"

#include "Dictation/platform/linux/KeyCodes.h"

KeyEvent boundKeyEvent(std::uint16_t key, bool pressed) {
    KeyEvent event;
    event.keyCode = key;
    if (const auto modifier = KeyCodes::modifierKey(key)) {
        event.type = KeyEventType::flagsChanged;
        event.flags = pressed ? (modifier->mask | modifier->deviceBit) : 0;
    } else {
        event.type = pressed ? KeyEventType::keyDown : KeyEventType::keyUp;
    }
    return event;
}
