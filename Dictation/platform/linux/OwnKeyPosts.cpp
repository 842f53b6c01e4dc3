#include "Dictation/platform/linux/OwnKeyPosts.h"

#include "DictationKit/Clock.h"

OwnKeyPosts::Watch OwnKeyPosts::addWatch() {
    std::lock_guard lock(mutex_);
    const Watch watch = next_++;
    expected_[watch];
    return watch;
}

void OwnKeyPosts::removeWatch(Watch watch) {
    std::lock_guard lock(mutex_);
    expected_.erase(watch);
}

void OwnKeyPosts::expect(std::uint8_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.nowMs();
    for (auto& [watch, expected] : expected_) {
        expected.push_back({keycode, down, now});
    }
}

bool OwnKeyPosts::claim(Watch watch, std::uint8_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    const auto found = expected_.find(watch);
    if (found == expected_.end()) {
        return false;
    }
    std::deque<Expected>& expected = found->second;
    const std::int64_t now = clock_.nowMs();
    while (!expected.empty() && now - expected.front().atMs > ttlMs) {
        expected.pop_front();
    }
    // The earliest event of this key and direction still expected: an event the server
    // swallowed (a release of a key that is already up) must not stop the later ones.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (it->keycode == keycode && it->down == down) {
            expected.erase(it);
            return true;
        }
    }
    return false;
}
