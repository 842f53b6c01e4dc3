#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/HotkeyKeys.h"

// The decisions of the first run: which onboarding step is due, whether the key window should
// appear, what it says, and the seeded defaults.
namespace FirstRunKey {

inline const std::string windowID = "firstRunKey";
inline const std::string title = "Turn on cleanup";
inline const std::string openAIToggle = "Use OpenAI instead";
inline const std::string onDeviceButton = "Use on-device cleanup";
inline const std::string hotkeysWindowID = "hotkeys";
inline const std::string hotkeysTitle = "Choose your keys";
inline const std::string hotkeysIntro =
    "Hold the hold-to-talk key and speak; let go to paste. Hold the Write key and say what to "
    "write. You can change both later in Settings.";

// Preference keys.
inline const std::string chosenKey = "providerChosen";
inline const std::string apiKeyStepKey = "onboardingAPIKeyDone";
inline const std::string hotkeysStepKey = "onboardingHotkeysDone";

// The onboarding step that is due; `setUp` when onboarding is finished.
enum class Onboarding { apiKey, hotkeys, setUp };

enum class KeyStep { none, keyWindow };

// What the key check shows next.
enum class Popup { none, waitForPermissions, keyWindow, onDeviceNotice };

// How the first-run key window ended.
struct Action {
    enum class Kind { saved, onDevice, notNow };
    Kind kind;
    CleanupEngine engine = CleanupEngine::claude;  // the engine a key was saved for (`saved`)

    static Action saved(CleanupEngine e) { return {Kind::saved, e}; }
    static Action onDevice() { return {Kind::onDevice}; }
    static Action notNow() { return {Kind::notNow}; }

    bool operator==(const Action& other) const {
        return kind == other.kind && (kind != Kind::saved || engine == other.engine);
    }
};

// What the end of the first-run key window means: the engine to select, if any, and whether
// the user has made their choice.
struct Outcome {
    std::optional<CleanupEngine> engine;
    bool chosen;
    bool operator==(const Outcome&) const = default;
};

struct KeyChoice {
    std::int64_t code;
    std::string label;
    bool operator==(const KeyChoice&) const = default;
};

// The keys offered by the hotkeys window, in order.
inline const std::vector<KeyChoice> keyChoices = [] {
    std::vector<KeyChoice> choices;
    choices.reserve(HotkeyKeys::selectable.size());
    for (const HotkeyKeys::Key& key : HotkeyKeys::selectable) {
        choices.push_back({key.code, key.label});
    }
    return choices;
}();

Onboarding onboarding(bool hasCloudKey, bool apiKeyDone, bool hotkeysDone);

// Whether the first-run key window is due.
bool shouldPrompt(CleanupEngine engine, bool hasClaudeKey, bool hasOpenAIKey, bool providerChosen,
                  bool alreadyShownThisLaunch);

KeyStep keyStep(bool keyDue);

Popup nextPopup(bool permissionsOpen, bool keyWindowDue, bool onDeviceNoticeDue);

// A window counts as open while visible or miniaturised.
bool windowOpen(bool visible, bool miniaturized);

// The initial position of the "Use OpenAI instead" switch.
bool initialProvider(CleanupEngine engine);

Outcome outcome(const Action& action);

// The seed of "providerChosen" when it was never stored: whether the stored preferences already
// show a choice. `storedEngine` and `storedCloudProvider` are the stored raw texts; a text that
// names no engine counts as nothing stored.
bool seedChosen(const std::optional<std::string>& storedEngine,
                const std::optional<std::string>& storedCloudProvider, bool rawMode);

// Right Super, or Right Control when the hold-to-talk key is Right Super.
std::int64_t defaultWriteKey(std::int64_t dictation);

// The first-run key window's message for `engine`; `app` is the application name.
std::string message(CleanupEngine engine, const std::string& app);
// "OpenAI API key" or "Anthropic API key".
std::string fieldLabel(CleanupEngine engine);
// The provider's key prefix followed by an ellipsis.
std::string placeholder(CleanupEngine engine);

// The typed key without white space and line breaks at both ends.
std::string trimmed(const std::string& input);
// Whether there is a key to save: `trimmed` is not empty.
bool canSave(const std::string& input);

}  // namespace FirstRunKey
