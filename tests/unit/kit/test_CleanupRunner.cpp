#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupRunner.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/FakeCleanupProvider.h"

namespace {

struct Result {
    std::string text;
    std::string line;
    std::optional<CleanupSkip> skip;
};

class CleanupRunnerTest : public ::testing::Test {
  protected:
    ManualMainQueue main;
    std::shared_ptr<FakeCleanupProvider> provider = std::make_shared<FakeCleanupProvider>();
    std::vector<Result> results;

    void start(const std::string& raw, double timeout = Cleanup::timeout) {
        CleanupRunner::run(
            main, raw, provider, timeout,
            [this](std::string text, std::string line, std::optional<CleanupSkip> skip) {
                EXPECT_TRUE(main.isMain());
                results.push_back({std::move(text), std::move(line), skip});
            });
    }
};

const std::string raw = "um so send the report to anna on friday";  // 39 characters

}  // namespace

TEST_F(CleanupRunnerTest, ReplyInTimeIsCheckedAndCleaned) {
    start(raw);
    EXPECT_EQ(provider->texts, (std::vector<std::string>{raw}));
    main.advance(812);
    provider->answer("So send the report to Anna on Friday.");
    EXPECT_TRUE(results.empty());  // only on a later turn of the main queue
    main.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "So send the report to Anna on Friday.");
    EXPECT_EQ(results[0].skip, std::nullopt);
    EXPECT_EQ(results[0].line, "cleanup ok took=812ms cleaned in=39 out=37 chars");
    EXPECT_EQ(provider->cancels, 1);  // the cancel runs on every finish
    main.advance(5000);               // the timer finds the run finished
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(CleanupRunnerTest, LateReplyLosesToTheTimeout) {
    start(raw);
    main.advance(3000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, raw);
    EXPECT_EQ(results[0].skip, CleanupSkip::timeout);
    EXPECT_EQ(results[0].line,
              "cleanup timeout took=3000ms raw-fallback (took longer than 3 s) in=39 out=39 chars");
    EXPECT_EQ(provider->cancels, 1);
    main.advance(200);
    provider->answer("So send the report to Anna on Friday.");  // at 3.2 s
    main.runUntilIdle();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(provider->cancels, 1);
}

TEST_F(CleanupRunnerTest, SynchronousProviderStillCompletesAfterRunReturned) {
    provider->answerAtOnce("So send the report to Anna on Friday.");
    start(raw);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(provider->cancels, 0);
    main.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].skip, std::nullopt);
    EXPECT_EQ(provider->cancels, 1);  // the cancel was stored before the finish ran it
}

TEST_F(CleanupRunnerTest, FillerOnlyNeverAsksTheProvider) {
    start("um uh");
    EXPECT_TRUE(provider->texts.empty());
    EXPECT_EQ(main.pendingTimers(), 0u);
    main.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "");
    EXPECT_EQ(results[0].skip, std::nullopt);
    EXPECT_EQ(results[0].line, "cleanup skipped-filler-only took=0ms cleaned in=5 out=0 chars");
}

TEST_F(CleanupRunnerTest, OutcomesOfTheProvider) {
    struct Case {
        const char* name;
        std::optional<std::string> output;
        std::string text;
        std::optional<CleanupSkip> skip;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"error", std::nullopt, raw, CleanupSkip::failed,
         "cleanup error took=95ms raw-fallback (the engine returned an error) in=39 out=39 chars"},
        {"cut off", std::string(Cleanup::cutOffReply), raw, CleanupSkip::truncated,
         "cleanup cut-off took=95ms raw-fallback (the reply was cut off) in=39 out=39 chars"},
        {"unchanged but for spaces", "  " + raw + "\n", raw, std::nullopt,
         "cleanup ok took=95ms cleaned in=39 out=39 chars"},
        {"label removed", "Cleaned: So send the report to Anna on Friday.",
         "So send the report to Anna on Friday.", std::nullopt,
         "cleanup ok took=95ms raw-fallback in=39 out=37 chars"},
        {"rejected", "Paris.", raw, CleanupSkip::rejected,
         "cleanup ok took=95ms raw-fallback (the reply changed the content) in=39 out=39 chars"},
        {"refused", "I'm sorry, but I can't help with that.", raw, CleanupSkip::refused,
         "cleanup ok took=95ms raw-fallback (the model declined this text) in=39 out=39 chars"},
    };
    for (const Case& c : cases) {
        ManualMainQueue queue;
        auto fake = std::make_shared<FakeCleanupProvider>();
        std::vector<Result> got;
        CleanupRunner::run(
            queue, raw, fake, 3.0,
            [&](std::string text, std::string line, std::optional<CleanupSkip> skip) {
                got.push_back({std::move(text), std::move(line), skip});
            });
        queue.advance(95);
        fake->answer(c.output);
        queue.runUntilIdle();
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].text, c.text) << c.name;
        EXPECT_EQ(got[0].skip, c.skip) << c.name;
        EXPECT_EQ(got[0].line, c.line) << c.name;
    }
}

TEST_F(CleanupRunnerTest, ProviderWithoutCancelAndNoReplyTimesOut) {
    provider->cancellable = false;
    start(raw, 1.5);
    main.advance(1499);
    EXPECT_TRUE(results.empty());
    main.advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].skip, CleanupSkip::timeout);
    EXPECT_EQ(provider->cancels, 0);
}

TEST_F(CleanupRunnerTest, ReplyFromAnotherThreadArrivesOnTheMainQueue) {
    start(raw);
    std::thread background([&] { provider->answer("So send the report to Anna on Friday."); });
    background.join();
    EXPECT_TRUE(main.pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].skip, std::nullopt);
}
