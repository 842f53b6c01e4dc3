#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/FirstRunKey.h"

using namespace FirstRunKey;

namespace {

constexpr CleanupEngine claude = CleanupEngine::claude;
constexpr CleanupEngine openai = CleanupEngine::openai;
constexpr CleanupEngine onDevice = CleanupEngine::onDevice;
constexpr CleanupEngine off = CleanupEngine::off;

}  // namespace

TEST(FirstRunKey, OnboardingSkipsTheKeyStepWhenACloudKeyExists) {
    const struct {
        bool hasCloudKey, apiKeyDone, hotkeysDone;
        Onboarding due;
    } cases[] = {
        {false, false, false, Onboarding::apiKey}, {false, false, true, Onboarding::apiKey},
        {true, false, false, Onboarding::hotkeys},  // existing installation with a key
        {false, true, false, Onboarding::hotkeys}, {true, true, false, Onboarding::hotkeys},
        {true, false, true, Onboarding::setUp},    {false, true, true, Onboarding::setUp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(onboarding(c.hasCloudKey, c.apiKeyDone, c.hotkeysDone), c.due)
            << c.hasCloudKey << c.apiKeyDone << c.hotkeysDone;
    }
}

TEST(FirstRunKey, ShouldPromptDependsOnTheEnginesOwnKey) {
    const struct {
        CleanupEngine engine;
        bool claudeKey, openAIKey, chosen, shown;
        bool prompt;
    } cases[] = {
        {claude, false, false, false, false, true},
        {claude, true, false, false, false, false},
        {claude, false, true, true, false, true},  // an OpenAI key does not serve Claude
        {openai, true, false, true, false, true},  // only an Anthropic key stored
        {openai, false, true, false, false, false},
        {onDevice, false, false, false, false, true},
        {onDevice, false, false, true, false, false},  // the user already chose
        {onDevice, true, false, false, false, false},
        {off, false, true, false, false, false},
        {off, false, false, false, false, true},
        {claude, false, false, false, true, false},  // shown once per run at most
        {onDevice, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.engine));
        EXPECT_EQ(shouldPrompt(c.engine, c.claudeKey, c.openAIKey, c.chosen, c.shown), c.prompt)
            << c.claudeKey << c.openAIKey << c.chosen << c.shown;
        EXPECT_EQ(keyStep(c.prompt), c.prompt ? KeyStep::keyWindow : KeyStep::none);
    }
}

TEST(FirstRunKey, NextPopupWaitsForAnOpenPermissionsWindow) {
    const struct {
        bool permissionsOpen, keyDue, noticeDue;
        Popup next;
    } cases[] = {
        {false, false, false, Popup::none},
        {true, false, false, Popup::none},
        {true, true, false, Popup::waitForPermissions},
        {true, false, true, Popup::waitForPermissions},
        {false, true, false, Popup::keyWindow},
        {false, true, true, Popup::keyWindow},
        {false, false, true, Popup::onDeviceNotice},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextPopup(c.permissionsOpen, c.keyDue, c.noticeDue), c.next)
            << c.permissionsOpen << c.keyDue << c.noticeDue;
    }
    EXPECT_FALSE(windowOpen(false, false));
    EXPECT_TRUE(windowOpen(true, false));
    EXPECT_TRUE(windowOpen(false, true));
}

TEST(FirstRunKey, OutcomeOfTheKeyWindow) {
    const struct {
        Action action;
        Outcome result;
    } cases[] = {
        {Action::saved(claude), {claude, true}},
        {Action::saved(openai), {openai, true}},
        {Action::saved(onDevice), {std::nullopt, false}},
        {Action::saved(off), {std::nullopt, false}},
        {Action::onDevice(), {onDevice, true}},
        {Action::notNow(), {std::nullopt, true}},
    };
    for (const auto& c : cases) {
        const Outcome got = outcome(c.action);
        EXPECT_EQ(got, c.result) << static_cast<int>(c.action.kind) << " "
                                 << rawValue(c.action.engine);
    }
    EXPECT_EQ(Action::saved(claude), Action::saved(claude));
    EXPECT_NE(Action::saved(claude), Action::saved(openai));
    EXPECT_NE(Action::notNow(), Action::onDevice());
}

TEST(FirstRunKey, SeedChosenCountsOnlyRealChoices) {
    using S = std::optional<std::string>;
    const struct {
        S engine, cloud;
        bool rawMode;
        bool chosen;
    } cases[] = {
        {"openai", std::nullopt, false, true},
        {"off", std::nullopt, false, true},
        {std::nullopt, "openai", false, true},
        {"claude", "openai", false, true},
        {std::nullopt, std::nullopt, true, true},  // the older raw mode was a choice
        {"claude", std::nullopt, false, false},    // claude was the earlier default
        {"ondevice", std::nullopt, false, false},
        {"claude", "claude", true, false},  // an engine is stored: raw mode does not count
        {"ondevice", std::nullopt, true, false},
        {std::nullopt, std::nullopt, false, false},
        {std::nullopt, "claude", false, false},
        {"gpt", std::nullopt, true, true},  // an unknown engine counts as none stored
        {"gpt", std::nullopt, false, false},
        {"OpenAI", "Openai", false, false},  // stored texts match exactly
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seedChosen(c.engine, c.cloud, c.rawMode), c.chosen)
            << c.engine.value_or("<none>") << " " << c.cloud.value_or("<none>") << " " << c.rawMode;
    }
}

TEST(FirstRunKey, DefaultWriteKeyAvoidsTheHoldToTalkKey) {
    const struct {
        std::int64_t dictation, write;
    } cases[] = {{61, 54}, {54, 62}, {62, 54}, {63, 54}, {105, 54}, {-1, 54}};
    for (const auto& c : cases) {
        EXPECT_EQ(defaultWriteKey(c.dictation), c.write) << c.dictation;
    }
}

TEST(FirstRunKey, TextsFollowTheEngine) {
    const struct {
        CleanupEngine engine;
        std::string message, label, placeholder;
        bool useOpenAI;
    } cases[] = {
        {claude,
         "Talvex cleans up your dictation with Claude or OpenAI. Paste your Anthropic API key, or "
         "turn on \"Use OpenAI instead\" to paste an OpenAI API key.",
         "Anthropic API key", "sk-ant-\u2026", false},
        {openai,
         "Talvex uses OpenAI to clean up your dictation. Paste your OpenAI API key to turn it on.",
         "OpenAI API key", "sk-\u2026", true},
        {onDevice,
         "Talvex can clean up your dictation with your own Anthropic or OpenAI API key, or on this "
         "computer with on-device cleanup.",
         "Anthropic API key", "sk-ant-\u2026", false},
        {off,
         "Talvex can clean up your dictation with your own Anthropic or OpenAI API key, or on this "
         "computer with on-device cleanup.",
         "Anthropic API key", "sk-ant-\u2026", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.engine));
        EXPECT_EQ(message(c.engine, "Talvex"), c.message);
        EXPECT_EQ(fieldLabel(c.engine), c.label);
        EXPECT_EQ(placeholder(c.engine), c.placeholder);
        EXPECT_EQ(initialProvider(c.engine), c.useOpenAI);
    }
}

TEST(FirstRunKey, KeyChoicesInPickerOrder) {
    EXPECT_EQ(keyChoices, (std::vector<KeyChoice>{{61, "Right Alt"},
                                                  {54, "Right Super"},
                                                  {62, "Right Control"},
                                                  {60, "Right Shift"},
                                                  {105, "F13"},
                                                  {107, "F14"},
                                                  {113, "F15"}}));
}

TEST(FirstRunKey, TrimmedKeyAndWhetherItCanBeSaved) {
    const struct {
        std::string input, trimmed;
    } cases[] = {
        {"sk-ant-abc", "sk-ant-abc"},
        {"  sk-ant-abc\n", "sk-ant-abc"},
        {"\t\r\nsk-abc \u00A0\u2028", "sk-abc"},  // no-break space and line separator too
        {"sk ant", "sk ant"},                     // inner space stays
        {"", ""},
        {" \n\t ", ""},
        {"\u3000", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.input), c.trimmed) << '"' << c.input << '"';
        EXPECT_EQ(canSave(c.input), !c.trimmed.empty()) << '"' << c.input << '"';
    }
}
