#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Dictation/platform/SystemSounds.h"
#include "DictationKit/Dispatch.h"

struct ca_context;
class XConnection;

// The system sounds as freedesktop sound-theme events played through libcanberra, and the beep
// as the X bell. Playing happens on a serial queue of its own, so the caller never waits; when
// no sound server answers the sounds stay silent and that is logged once.
class CanberraSounds final : public SystemSounds {
  public:
    // `display` for the bell; empty: $DISPLAY.
    explicit CanberraSounds(std::string display = {});
    ~CanberraSounds() override;

    void play(SoundEvent event) override;
    void beep() override;

    // The sound-theme event that stands for a sound event (start → "audio-volume-change").
    static std::string eventId(SoundEvent event);

  private:
    void playOnQueue(SoundEvent event);
    void failed(const std::string& what);

    std::string display_;
    ca_context* context_ = nullptr;
    std::unique_ptr<XConnection> bellConnection_;
    std::atomic<bool> loggedFailure_{false};
    // Last, so it finishes its tasks before the members above go.
    SerialQueue queue_{"sounds"};
};
