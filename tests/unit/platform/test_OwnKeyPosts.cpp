#include "Dictation/platform/linux/OwnKeyPosts.h"

#include <gtest/gtest.h>

#include "DictationKit/Clock.h"

namespace {

TEST(OwnKeyPosts, ClaimsEachPostedEventOnceByKeyAndDirection) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    const auto watch = posts.addWatch();
    // Ctrl+V as the poster sends it.
    posts.expect(37, true);
    posts.expect(55, true);
    posts.expect(55, false);
    posts.expect(37, false);
    EXPECT_FALSE(posts.claim(watch, 38, true)) << "another key is the user's";
    EXPECT_TRUE(posts.claim(watch, 37, true));
    EXPECT_TRUE(posts.claim(watch, 55, true));
    EXPECT_TRUE(posts.claim(watch, 55, false));
    EXPECT_TRUE(posts.claim(watch, 37, false));
    EXPECT_FALSE(posts.claim(watch, 55, true)) << "a second V press is the user's";
}

TEST(OwnKeyPosts, AnEventThatNeverCameBackDoesNotHoldUpLaterOnes) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    const auto watch = posts.addWatch();
    posts.expect(38, false);  // a release the server dropped (the key was already up)
    posts.expect(37, true);
    EXPECT_TRUE(posts.claim(watch, 37, true));
}

TEST(OwnKeyPosts, ExpectationsLapseAfterASecond) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    const auto watch = posts.addWatch();
    posts.expect(55, true);
    clock.advance(OwnKeyPosts::ttlMs);
    posts.expect(56, true);
    EXPECT_TRUE(posts.claim(watch, 55, true)) << "exactly one second old still counts";
    posts.expect(55, true);
    clock.advance(OwnKeyPosts::ttlMs + 1);
    EXPECT_FALSE(posts.claim(watch, 55, true));
    EXPECT_FALSE(posts.claim(watch, 56, true));
}

// The dictation and Write keys each have a watch, and each sees every posted event.
TEST(OwnKeyPosts, EveryWatchClaimsEveryPostedEventOnce) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    const auto dictation = posts.addWatch();
    const auto write = posts.addWatch();
    posts.expect(55, true);
    EXPECT_TRUE(posts.claim(dictation, 55, true));
    EXPECT_TRUE(posts.claim(write, 55, true));
    EXPECT_FALSE(posts.claim(write, 55, true));

    // A watch that went claims nothing; one that came later expects only later events.
    posts.removeWatch(write);
    posts.expect(56, true);
    const auto settings = posts.addWatch();
    EXPECT_FALSE(posts.claim(write, 56, true));
    EXPECT_FALSE(posts.claim(settings, 56, true));
    EXPECT_TRUE(posts.claim(dictation, 56, true));
}

}  // namespace
