#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

class Clock;

// The key events this system is posting at this moment. X11 events carry no user data, so the
// poster notes each event here before it sends it, and the keyboard watch claims the event when
// it comes back from the XTEST device: same key, same direction, in posting order. One instance
// is shared by the poster and the watch.
class OwnKeyPosts {
  public:
    // An expected event that has not come back within this time is forgotten.
    static constexpr std::int64_t ttlMs = 1000;

    explicit OwnKeyPosts(Clock& clock) : clock_(clock) {}

    // Notes an event about to be posted (any thread).
    void expect(std::uint8_t keycode, bool down);
    // Whether the event just seen is one this system posted; it is then no longer expected.
    bool claim(std::uint8_t keycode, bool down);

  private:
    struct Expected {
        std::uint8_t keycode;
        bool down;
        std::int64_t atMs;
    };

    Clock& clock_;
    std::mutex mutex_;
    std::deque<Expected> expected_;
};
