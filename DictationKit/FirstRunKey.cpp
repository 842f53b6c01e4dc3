#include "DictationKit/FirstRunKey.h"

#include "DictationKit/PlatformWords.h"
#include "DictationKit/Text.h"

namespace FirstRunKey {

namespace {

constexpr std::int64_t rightSuper = 54;
constexpr std::int64_t rightControl = 62;

}  // namespace

Onboarding onboarding(bool hasCloudKey, bool apiKeyDone, bool hotkeysDone) {
    if (!apiKeyDone && !hasCloudKey) {
        return Onboarding::apiKey;
    }
    if (!hotkeysDone) {
        return Onboarding::hotkeys;
    }
    return Onboarding::setUp;
}

bool shouldPrompt(CleanupEngine engine, bool hasClaudeKey, bool hasOpenAIKey, bool providerChosen,
                  bool alreadyShownThisLaunch) {
    if (alreadyShownThisLaunch) {
        return false;
    }
    switch (engine) {
        case CleanupEngine::claude:
            return !hasClaudeKey;
        case CleanupEngine::openai:
            return !hasOpenAIKey;
        case CleanupEngine::onDevice:
        case CleanupEngine::off:
            return !hasClaudeKey && !hasOpenAIKey && !providerChosen;
    }
    return false;
}

KeyStep keyStep(bool keyDue) {
    return keyDue ? KeyStep::keyWindow : KeyStep::none;
}

Popup nextPopup(bool permissionsOpen, bool keyWindowDue, bool onDeviceNoticeDue) {
    if (!keyWindowDue && !onDeviceNoticeDue) {
        return Popup::none;
    }
    if (permissionsOpen) {
        return Popup::waitForPermissions;
    }
    return keyWindowDue ? Popup::keyWindow : Popup::onDeviceNotice;
}

bool windowOpen(bool visible, bool miniaturized) {
    return visible || miniaturized;
}

bool initialProvider(CleanupEngine engine) {
    return engine == CleanupEngine::openai;
}

Outcome outcome(const Action& action) {
    switch (action.kind) {
        case Action::Kind::saved:
            if (isCloud(action.engine)) {
                return {action.engine, true};
            }
            return {std::nullopt, false};
        case Action::Kind::onDevice:
            return {CleanupEngine::onDevice, true};
        case Action::Kind::notNow:
            return {std::nullopt, true};
    }
    return {std::nullopt, false};
}

bool seedChosen(const std::optional<std::string>& storedEngine,
                const std::optional<std::string>& storedCloudProvider, bool rawMode) {
    const std::optional<CleanupEngine> engine =
        storedEngine ? fromRaw<CleanupEngine>(*storedEngine) : std::nullopt;
    const std::optional<CleanupEngine> cloud =
        storedCloudProvider ? fromRaw<CleanupEngine>(*storedCloudProvider) : std::nullopt;
    if (engine == CleanupEngine::openai || engine == CleanupEngine::off) {
        return true;
    }
    if (cloud == CleanupEngine::openai) {
        return true;
    }
    return !engine.has_value() && rawMode;
}

std::int64_t defaultWriteKey(std::int64_t dictation) {
    return dictation == rightSuper ? rightControl : rightSuper;
}

std::string message(CleanupEngine engine, const std::string& app) {
    switch (engine) {
        case CleanupEngine::claude:
            return app +
                   " cleans up your dictation with Claude or OpenAI. Paste your Anthropic API "
                   "key, or turn on \"Use OpenAI instead\" to paste an OpenAI API key.";
        case CleanupEngine::openai:
            return app +
                   " uses OpenAI to clean up your dictation. Paste your OpenAI API key to turn it "
                   "on.";
        case CleanupEngine::onDevice:
        case CleanupEngine::off:
            break;
    }
    return app +
           " can clean up your dictation with your own Anthropic or OpenAI API key, or on this " +
           std::string(PlatformWords::here().computer) + " with on-device cleanup.";
}

std::string fieldLabel(CleanupEngine engine) {
    return engine == CleanupEngine::openai ? "OpenAI API key" : "Anthropic API key";
}

std::string placeholder(CleanupEngine engine) {
    return engine == CleanupEngine::openai ? "sk-\u2026" : "sk-ant-\u2026";
}

std::string trimmed(const std::string& input) {
    return Text::trim(input);
}

bool canSave(const std::string& input) {
    return !trimmed(input).empty();
}

}  // namespace FirstRunKey
