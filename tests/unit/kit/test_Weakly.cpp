#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DictationKit/Dispatch.h"
#include "DictationKit/Weakly.h"

namespace {

struct Owner {
    std::vector<std::string> calls;
};

}  // namespace

TEST(Weakly, CallsTheActionWithItsArgumentsOnlyWhileTheOwnerLives) {
    auto owner = std::make_shared<Owner>();
    std::vector<std::string>* calls = &owner->calls;
    auto call = weakly(std::weak_ptr<Owner>(owner), [](Owner& o, const std::string& word, int n) {
        o.calls.push_back(word + std::to_string(n));
    });
    call("first", 1);
    call(std::string("second"), 2);
    EXPECT_EQ(*calls, (std::vector<std::string>{"first1", "second2"}));

    const std::weak_ptr<Owner> watch = owner;
    owner.reset();
    ASSERT_TRUE(watch.expired());
    call("third", 3);  // must neither crash nor revive the owner
    EXPECT_TRUE(watch.expired());
}

TEST(Weakly, DoesNotKeepItsOwnerAlive) {
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watch = owner;
    std::function<void()> held = weakly(watch, [](Owner& o) { o.calls.push_back("x"); });
    owner.reset();
    EXPECT_TRUE(watch.expired()) << "the callable holds only a weak reference";
    held();
}

// The main-queue conveniences: the work runs when the queue gets to it, and only if the owner
// is still there at that moment (not at the moment it was queued).
TEST(Weakly, MainQueueWorkRunsOnlyIfTheOwnerLivesWhenItIsDue) {
    struct Case {
        std::string name;
        bool timer;
        bool ownerGoneFirst;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"async, owner alive", false, false, {"ran@0"}},
        {"async, owner gone", false, true, {}},
        {"after, owner alive", true, false, {"ran@250"}},
        {"after, owner gone", true, true, {}},
    };
    for (const Case& c : cases) {
        ManualMainQueue main;
        auto owner = std::make_shared<Owner>();
        std::vector<std::string> seen;
        auto action = [&seen, &main](Owner&) {
            seen.push_back("ran@" + std::to_string(main.nowMs()));
        };
        if (c.timer) {
            afterWeakly(main, 250, std::weak_ptr<Owner>(owner), action);
        } else {
            asyncWeakly(main, std::weak_ptr<Owner>(owner), action);
        }
        if (c.ownerGoneFirst) {
            owner.reset();
        }
        main.runUntilIdle();
        if (c.timer) {
            main.advance(249);
            EXPECT_TRUE(seen.empty()) << c.name << ": ran before its time";
            main.advance(1);
        }
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(Weakly, ATimerCanStillBeCancelled) {
    ManualMainQueue main;
    auto owner = std::make_shared<Owner>();
    auto item = afterWeakly(main, 100, std::weak_ptr<Owner>(owner),
                            [](Owner& o) { o.calls.push_back("x"); });
    item->cancel();
    main.advance(100);
    EXPECT_TRUE(owner->calls.empty());
}
