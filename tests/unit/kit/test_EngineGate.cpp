#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/CloudConsent.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/Warmth.h"
#include "tests/support/FakeCleanupProvider.h"

using Availability = OnDeviceAvailability;

TEST(OnDeviceAvailability, Texts) {
    const std::vector<std::pair<Availability, std::string>> cases = {
        {Availability::available, "On-device cleanup ready"},
        {Availability::appleIntelligenceOff,
         "On-device cleanup unavailable: Apple Intelligence is off"},
        {Availability::deviceNotEligible,
         "On-device cleanup unavailable: this Mac doesn't support Apple Intelligence"},
        {Availability::modelNotReady,
         "On-device cleanup unavailable: the model is still downloading"},
        {Availability::languageUnsupported,
         "On-device cleanup unavailable: your Mac's language isn't supported by Apple "
         "Intelligence"},
        {Availability::unsupported, "On-device cleanup needs a local model"},
        {Availability::other("busy"), "On-device cleanup unavailable: busy"},
    };
    for (const auto& [availability, text] : cases) {
        EXPECT_EQ(availability.text(), text);
    }
    EXPECT_EQ(Availability::other("a"), Availability::other("a"));
    EXPECT_NE(Availability::other("a"), Availability::other("b"));
}

TEST(OnDeviceAvailability, ResolveAsksOnlyWhatItNeeds) {
    int modelCalls = 0;
    int localeCalls = 0;
    const auto model = [&](Availability answer) {
        return [&, answer] {
            ++modelCalls;
            return answer;
        };
    };
    const auto locale = [&](bool answer) {
        return [&, answer] {
            ++localeCalls;
            return answer;
        };
    };
    EXPECT_EQ(Availability::resolve(false, model(Availability::available), locale(true)),
              Availability::unsupported);
    EXPECT_EQ(modelCalls + localeCalls, 0);
    EXPECT_EQ(Availability::resolve(true, model(Availability::modelNotReady), locale(true)),
              Availability::modelNotReady);
    EXPECT_EQ(modelCalls, 1);
    EXPECT_EQ(localeCalls, 0);
    EXPECT_EQ(Availability::resolve(true, model(Availability::available), locale(false)),
              Availability::languageUnsupported);
    EXPECT_EQ(Availability::resolve(true, model(Availability::available), locale(true)),
              Availability::available);
    EXPECT_EQ(modelCalls, 3);
    EXPECT_EQ(localeCalls, 2);
}

TEST(CloudConsent, KeysInitialValuesAndChoices) {
    EXPECT_EQ(CloudConsent::prefKey(CleanupEngine::claude), "claudeConfirmed");
    EXPECT_EQ(CloudConsent::prefKey(CleanupEngine::openai), "openaiConfirmed");
    EXPECT_TRUE(CloudConsent::initial(CleanupEngine::claude));
    EXPECT_FALSE(CloudConsent::initial(CleanupEngine::openai));
    EXPECT_FALSE(CloudConsent::initial(CleanupEngine::onDevice));
    using C = CloudConsent::Choice;
    EXPECT_EQ(CloudConsent::apply(C::continue_, CleanupEngine::openai),
              std::pair(CleanupEngine::openai, true));
    EXPECT_EQ(CloudConsent::apply(C::onDevice, CleanupEngine::claude),
              std::pair(CleanupEngine::onDevice, false));
    EXPECT_EQ(CloudConsent::apply(C::off, CleanupEngine::claude),
              std::pair(CleanupEngine::off, false));
    EXPECT_EQ(CloudConsent::rawValue(C::continue_), "continue");
}

TEST(Warmth, ColdAfterTenMinutes) {
    EXPECT_TRUE(Warmth::isCold(std::nullopt, 1000));
    EXPECT_TRUE(Warmth::isCold(1000, 1601));
    EXPECT_FALSE(Warmth::isCold(1000, 1599));
    EXPECT_FALSE(Warmth::isCold(1000, 1600));
    EXPECT_TRUE(Warmth::isCold(0, 11, 10));
}

TEST(Disclosure, TextsPerEngine) {
    EXPECT_EQ(Disclosure::caption(CleanupEngine::openai), std::string(Disclosure::openai));
    EXPECT_EQ(Disclosure::caption(CleanupEngine::off),
              "Cleanup is off: your raw words are pasted.");
    EXPECT_TRUE(
        Disclosure::caption(CleanupEngine::claude)
            .starts_with(
                "Cleanup sends your transcript text to Anthropic (Claude) using your own API key"));
    EXPECT_TRUE(Disclosure::caption(CleanupEngine::onDevice).ends_with("Check important text."));
    EXPECT_EQ(Disclosure::privacy(CleanupEngine::openai), Disclosure::openaiPrivacy);
    EXPECT_EQ(Disclosure::privacy(CleanupEngine::onDevice), Disclosure::anthropicPrivacy);
    EXPECT_EQ(Disclosure::confirmTitle(CleanupEngine::claude), "Use Claude for cleanup?");
    EXPECT_EQ(Disclosure::confirmTitle(CleanupEngine::openai), "Use OpenAI for cleanup?");
    EXPECT_EQ(Disclosure::confirm(CleanupEngine::openai),
              "Your transcript is sent to OpenAI using your key.");
    EXPECT_EQ(Disclosure::confirm(CleanupEngine::claude),
              "Your transcript is sent to Anthropic using your key.");
    EXPECT_EQ(Disclosure::notConfirmed(CleanupEngine::claude), "Claude not confirmed yet");
    EXPECT_EQ(Disclosure::notConfirmed(CleanupEngine::openai), "OpenAI not confirmed yet");
}

TEST(EngineGate, Plan) {
    struct Case {
        CleanupEngine selected;
        Availability onDevice;
        bool fits, confirmed;
        CleanupPlan plan;
    };
    const auto notReady =
        CleanupPlan::raw("On-device cleanup unavailable: the model is still downloading");
    const std::vector<Case> cases = {
        {CleanupEngine::off, Availability::available, true, true, CleanupPlan::raw("cleanup off")},
        {CleanupEngine::onDevice, Availability::modelNotReady, true, true, notReady},
        {CleanupEngine::onDevice, Availability::modelNotReady, false, false, notReady},
        {CleanupEngine::onDevice, Availability::unsupported, true, true,
         CleanupPlan::raw("On-device cleanup needs a local model")},
        {CleanupEngine::onDevice, Availability::available, false, true,
         CleanupPlan::raw("too long")},
        {CleanupEngine::onDevice, Availability::available, true, false,
         CleanupPlan::run(CleanupEngine::onDevice)},
        {CleanupEngine::openai, Availability::unsupported, false, false,
         CleanupPlan::raw("OpenAI not confirmed yet")},
        {CleanupEngine::openai, Availability::unsupported, false, true,
         CleanupPlan::run(CleanupEngine::openai)},
        {CleanupEngine::claude, Availability::available, true, false,
         CleanupPlan::raw("Claude not confirmed yet")},
        {CleanupEngine::claude, Availability::available, false, true,
         CleanupPlan::run(CleanupEngine::claude)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineGate::plan(c.selected, c.onDevice, c.fits, c.confirmed), c.plan)
            << rawValue(c.selected) << " " << c.onDevice.text() << " " << c.fits << c.confirmed;
    }
    EXPECT_NE(CleanupPlan::run(CleanupEngine::claude), CleanupPlan::run(CleanupEngine::openai));
    EXPECT_NE(CleanupPlan::raw("a"), CleanupPlan::raw("b"));
}

TEST(EngineGate, InitialSelectableEffective) {
    EXPECT_EQ(EngineGate::initial("claude", true, false, false), CleanupEngine::claude);
    EXPECT_EQ(EngineGate::initial("ondevice", false, true, false), CleanupEngine::onDevice);
    EXPECT_EQ(EngineGate::initial("gpt", true, true, true), CleanupEngine::off);
    EXPECT_EQ(EngineGate::initial(std::nullopt, false, true, true), CleanupEngine::claude);
    EXPECT_EQ(EngineGate::initial(std::nullopt, false, false, true), CleanupEngine::onDevice);
    EXPECT_EQ(EngineGate::initial(std::nullopt, false, false, false), CleanupEngine::off);
    EXPECT_EQ(EngineGate::initial("", false, false, false), CleanupEngine::off);

    EXPECT_FALSE(EngineGate::selectable(CleanupEngine::onDevice, Availability::unsupported));
    EXPECT_TRUE(EngineGate::selectable(CleanupEngine::onDevice, Availability::other("x")));
    EXPECT_TRUE(EngineGate::selectable(CleanupEngine::onDevice, Availability::modelNotReady));
    EXPECT_TRUE(EngineGate::selectable(CleanupEngine::claude, Availability::unsupported));
    EXPECT_EQ(EngineGate::effective(CleanupEngine::openai), CleanupEngine::openai);
}

TEST(EngineGate, RunRawPlanCompletesAtOnceWithoutAProvider) {
    ManualMainQueue main;
    int made = 0;
    std::vector<std::string> lines;
    std::optional<CleanupSkip> skip;
    EngineGate::run(
        main, "send it", CleanupPlan::raw("Claude not confirmed yet"),
        [&](CleanupEngine) {
            ++made;
            return std::make_shared<FakeCleanupProvider>();
        },
        3.0,
        [&](std::string text, std::string line, std::optional<CleanupSkip> s) {
            EXPECT_EQ(text, "send it");
            lines.push_back(line);
            skip = s;
        });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{"cleanup skipped (Claude not confirmed yet): pasting raw"}));
    EXPECT_EQ(skip, CleanupSkip::notRun("Claude not confirmed yet"));
}

TEST(EngineGate, RunPlanPrefixesTheProvider) {
    ManualMainQueue main;
    auto fake = std::make_shared<FakeCleanupProvider>();
    std::vector<CleanupEngine> made;
    std::vector<std::string> lines;
    EngineGate::run(
        main, "send it now", CleanupPlan::run(CleanupEngine::onDevice),
        [&](CleanupEngine engine) {
            made.push_back(engine);
            return fake;
        },
        3.0,
        [&](std::string text, std::string line, std::optional<CleanupSkip> skip) {
            EXPECT_EQ(text, "Send it now.");
            EXPECT_EQ(skip, std::nullopt);
            lines.push_back(line);
        });
    EXPECT_EQ(made, (std::vector<CleanupEngine>{CleanupEngine::onDevice}));
    main.advance(640);
    fake->answer("Send it now.");
    main.runUntilIdle();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "provider=ondevice cleanup ok took=640ms cleaned in=11 out=12 chars"}));
}
