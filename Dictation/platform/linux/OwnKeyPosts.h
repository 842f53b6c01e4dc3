#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

class Clock;

// The key events this system is posting at this moment. X11 events carry no user data, so the
// poster notes each event here before it sends it, and every keyboard watch claims the event
// when it comes back from the XTEST device: same key, same direction, in posting order. Each
// watch sees every event, so each has its own list. One instance is shared by the poster and
// the watches.
class OwnKeyPosts {
  public:
    // An expected event that has not come back within this time is forgotten.
    static constexpr std::int64_t ttlMs = 1000;

    using Watch = int;

    explicit OwnKeyPosts(Clock& clock) : clock_(clock) {}

    // A keyboard watch comes and goes (any thread).
    Watch addWatch();
    void removeWatch(Watch watch);

    // Notes an event about to be posted, for every watch (any thread).
    void expect(std::uint8_t keycode, bool down);
    // Whether the event `watch` just saw is one this system posted; it is then no longer
    // expected by that watch.
    bool claim(Watch watch, std::uint8_t keycode, bool down);

  private:
    struct Expected {
        std::uint8_t keycode;
        bool down;
        std::int64_t atMs;
    };

    Clock& clock_;
    std::mutex mutex_;
    Watch next_ = 0;
    std::map<Watch, std::deque<Expected>> expected_;
};
