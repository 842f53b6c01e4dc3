#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Dictation/platform/SystemSounds.h"
#include "Dictation/platform/SystemWake.h"

// Sounds for unit tests: records what played ("start", "stop", "refusal"; "beep" for the beep).
class FakeSystemSounds final : public SystemSounds {
  public:
    void play(SoundEvent event) override { played.push_back(rawValue(event)); }
    void beep() override { played.push_back("beep"); }
    std::vector<std::string> played;
};

// The wake notification for unit tests: wake() runs the handler as a wake would.
class FakeSystemWake final : public SystemWake {
  public:
    void onWake(std::function<void()> h) override { handler = std::move(h); }
    void wake() {
        if (handler) {
            handler();
        }
    }
    std::function<void()> handler;
};
