#pragma once

#include <string>

// What a short sound tells the user: the recording started, it stopped, or a request was refused.
enum class SoundEvent { start, stop, refusal };

// The name of a sound event, for logs and test records ("start", "stop", "refusal").
inline std::string rawValue(SoundEvent event) {
    switch (event) {
        case SoundEvent::start:
            return "start";
        case SoundEvent::stop:
            return "stop";
        case SoundEvent::refusal:
            return "refusal";
    }
    return "?";
}

// Short sounds for the sound events, and the beep. Never blocks the caller.
class SystemSounds {
  public:
    virtual ~SystemSounds() = default;
    virtual void play(SoundEvent event) = 0;
    virtual void beep() = 0;
};
