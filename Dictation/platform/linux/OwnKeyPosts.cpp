#include "Dictation/platform/linux/OwnKeyPosts.h"

#include "DictationKit/Clock.h"

void OwnKeyPosts::expect(std::uint8_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    expected_.push_back({keycode, down, clock_.nowMs()});
}

bool OwnKeyPosts::claim(std::uint8_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.nowMs();
    while (!expected_.empty() && now - expected_.front().atMs > ttlMs) {
        expected_.pop_front();
    }
    // The earliest event of this key and direction still expected: an event the server
    // swallowed (a release of a key that is already up) must not stop the later ones.
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
        if (it->keycode == keycode && it->down == down) {
            expected_.erase(it);
            return true;
        }
    }
    return false;
}
