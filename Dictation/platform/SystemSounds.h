#pragma once

#include <string>

// Short system sounds ("Tink", "Pop", "Basso") and the beep. Never blocks the caller.
class SystemSounds {
  public:
    virtual ~SystemSounds() = default;
    virtual void play(const std::string& name) = 0;
    virtual void beep() = 0;
};
