#include "Dictation/platform/linux/OwnKeyPosts.h"

#include <gtest/gtest.h>

#include "DictationKit/Clock.h"

namespace {

TEST(OwnKeyPosts, ClaimsEachPostedEventOnceByKeyAndDirection) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    // Ctrl+V as the poster sends it.
    posts.expect(37, true);
    posts.expect(55, true);
    posts.expect(55, false);
    posts.expect(37, false);
    EXPECT_FALSE(posts.claim(38, true)) << "another key is the user's";
    EXPECT_TRUE(posts.claim(37, true));
    EXPECT_TRUE(posts.claim(55, true));
    EXPECT_TRUE(posts.claim(55, false));
    EXPECT_TRUE(posts.claim(37, false));
    EXPECT_FALSE(posts.claim(55, true)) << "a second V press is the user's";
}

TEST(OwnKeyPosts, AnEventThatNeverCameBackDoesNotHoldUpLaterOnes) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    posts.expect(38, false);  // a release the server dropped (the key was already up)
    posts.expect(37, true);
    EXPECT_TRUE(posts.claim(37, true));
}

TEST(OwnKeyPosts, ExpectationsLapseAfterASecond) {
    VirtualClock clock;
    OwnKeyPosts posts(clock);
    posts.expect(55, true);
    clock.advance(OwnKeyPosts::ttlMs);
    posts.expect(56, true);
    EXPECT_TRUE(posts.claim(55, true)) << "exactly one second old still counts";
    posts.expect(55, true);
    clock.advance(OwnKeyPosts::ttlMs + 1);
    EXPECT_FALSE(posts.claim(55, true));
    EXPECT_FALSE(posts.claim(56, true));
}

}  // namespace
