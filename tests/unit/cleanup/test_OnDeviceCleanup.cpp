#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "DictationKit/Cleanup.h"
#include "tests/support/LogCapture.h"

namespace {

struct FakeSession final : OnDeviceSession {
    int id = 0;
    int prewarms = 0;
    std::vector<GenerationOptions> asked;
    std::vector<std::string> prompts;
    Reply pending;
    void prewarm() override { ++prewarms; }
    void respond(const std::string& prompt, const GenerationOptions& options,
                 Reply reply) override {
        prompts.push_back(prompt);
        asked.push_back(options);
        pending = std::move(reply);
    }
};

struct FakeModel final : OnDeviceModel {
    bool os = true;
    OnDeviceAvailability answer = OnDeviceAvailability::available;
    bool locale = true;
    std::optional<std::int64_t> context;
    std::vector<std::shared_ptr<FakeSession>> sessions;
    std::vector<std::string> instructions;

    bool osSupported() const override { return os; }
    OnDeviceAvailability availability() const override { return answer; }
    bool supportsCurrentLocale() const override { return locale; }
    std::optional<std::int64_t> contextSize() const override { return context; }
    std::shared_ptr<OnDeviceSession> makeSession(const std::string& text) override {
        instructions.push_back(text);
        auto session = std::make_shared<FakeSession>();
        session->id = static_cast<int>(sessions.size()) + 1;
        sessions.push_back(session);
        return session;
    }
};

struct Results {
    std::vector<std::optional<std::string>> got;
    CleanupProvider::Done done() {
        return [this](std::optional<std::string> text) { got.push_back(std::move(text)); };
    }
};

}  // namespace

class OnDeviceCleanupTest : public ::testing::Test {
  protected:
    std::shared_ptr<FakeModel> model = std::make_shared<FakeModel>();
    ManualQueue background{"user-initiated"};
    ManualQueue utility{"utility"};
    VirtualClock clock;
    OnDeviceRuntime runtime{model, background, utility, clock};
    OnDeviceCleanup provider{runtime};
    LogCapture capture;
};

TEST_F(OnDeviceCleanupTest, UnavailableModelLogsItsTextAndCompletesWithNothing) {
    struct Case {
        bool os;
        OnDeviceAvailability answer;
        bool locale;
        std::string line;
    };
    const Case cases[] = {
        {false, OnDeviceAvailability::available, true,
         "on-device cleanup: On-device cleanup needs a local model"},
        {true, OnDeviceAvailability::appleIntelligenceOff, true,
         "on-device cleanup: On-device cleanup unavailable: Apple Intelligence is off"},
        {true, OnDeviceAvailability::available, false,
         "on-device cleanup: On-device cleanup unavailable: your Mac's language isn't supported "
         "by Apple Intelligence"},
    };
    for (const auto& c : cases) {
        capture.clear();
        model->os = c.os;
        model->answer = c.answer;
        model->locale = c.locale;
        Results results;
        const CancelOperation cancel = provider.clean("hello", results.done());
        EXPECT_FALSE(cancel);
        EXPECT_EQ(results.got, std::vector<std::optional<std::string>>{std::nullopt});
        EXPECT_EQ(background.pending(), 0u);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
}

TEST_F(OnDeviceCleanupTest, LinuxHasNoModelAtAll) {
    OnDeviceRuntime linux(std::make_shared<NoOnDeviceModel>(), background, utility, clock);
    EXPECT_EQ(linux.availability().kind, OnDeviceAvailability::Kind::unsupported);
    EXPECT_EQ(linux.contextSize(), 4096);
    linux.prewarm("launch");
    EXPECT_FALSE(linux.lastPrewarm());
    Results results;
    OnDeviceCleanup(linux).clean("hello", results.done());
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"on-device cleanup: On-device cleanup needs a local model"});
    EXPECT_EQ(results.got.size(), 1u);
}

TEST_F(OnDeviceCleanupTest, PrewarmWithAReasonLogsAndKeepsAConversationReady) {
    clock.advance(5000);
    runtime.prewarm("launch");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"launch: on-device prewarm"});
    EXPECT_EQ(runtime.lastPrewarm(), clock.wallNow());
    utility.runAll();
    ASSERT_EQ(model->sessions.size(), 1u);
    EXPECT_EQ(model->sessions[0]->prewarms, 1);
    EXPECT_EQ(model->instructions[0], std::string(Cleanup::systemPrompt));
}

TEST_F(OnDeviceCleanupTest, TwoCleanupsInARowTheSecondMakesItsOwnConversation) {
    runtime.prewarm(std::nullopt);
    utility.runAll();
    capture.clear();
    const std::string text(200, 'a');
    Results first;
    Results second;
    provider.clean(text, first.done());
    provider.clean("second", second.done());
    background.runAll();
    ASSERT_EQ(model->sessions.size(), 2u);
    auto warm = model->sessions[0];
    auto fresh = model->sessions[1];
    ASSERT_EQ(warm->asked.size(), 1u);
    EXPECT_EQ(warm->asked[0].maximumResponseTokens, 100);
    EXPECT_EQ(warm->asked[0].temperature, 0.0);
    EXPECT_EQ(warm->prompts[0], Cleanup::userMessage(text));
    ASSERT_EQ(fresh->asked.size(), 1u);
    EXPECT_EQ(fresh->prompts[0], Cleanup::userMessage("second"));

    warm->pending(std::string("Cleaned."), std::nullopt);
    fresh->pending(std::nullopt,
                   std::string("exceededContextWindowSize(Context(debugDescription: x))"));
    EXPECT_EQ(first.got, std::vector<std::optional<std::string>>{"Cleaned."});
    EXPECT_EQ(second.got, std::vector<std::optional<std::string>>{std::nullopt});
    // Each cleanup asks for a fresh conversation afterwards, without a log line.
    utility.runAll();
    EXPECT_EQ(model->sessions.size(), 4u);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"on-device cleanup failed: exceededContextWindowSize"});
}

TEST_F(OnDeviceCleanupTest, CancelBeforeTheTaskStartsAsksNothing) {
    Results results;
    const CancelOperation cancel = provider.clean("hello", results.done());
    ASSERT_TRUE(cancel);
    cancel();
    background.runAll();
    EXPECT_TRUE(model->sessions.empty());
    EXPECT_TRUE(results.got.empty());
}

// A cancel while the model is answering reaches the model through the generation options, so a
// model that can stop generating does.
TEST_F(OnDeviceCleanupTest, CancelDuringTheReplyReachesTheModel) {
    Results results;
    const CancelOperation cancel = provider.clean("hello", results.done());
    background.runAll();
    ASSERT_EQ(model->sessions.size(), 1U);
    ASSERT_EQ(model->sessions[0]->asked.size(), 1U);
    const auto flag = model->sessions[0]->asked[0].cancelled;
    ASSERT_TRUE(flag);
    EXPECT_FALSE(flag->load());
    cancel();
    EXPECT_TRUE(flag->load());
}

TEST_F(OnDeviceCleanupTest, ContextSizeFallsBackTo4096) {
    EXPECT_EQ(runtime.contextSize(), 4096);
    model->context = 8192;
    EXPECT_EQ(runtime.contextSize(), 8192);
    model->os = false;
    EXPECT_EQ(runtime.contextSize(), 4096);
}
