#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "DictationKit/BubbleStyle.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/PasteKeys.h"
#include "DictationKit/PasteMethod.h"
#include "DictationKit/PasteTiming.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/SpeechDeviceChoice.h"
#include "DictationKit/WriteHotkey.h"

// The preference keys of the application. A key that a DictationKit rule already names is that
// name; the others are spelled here.
namespace PrefKey {
inline constexpr const char* hotkeyCode = "hotkeyCode";
inline const std::string& writeModeEnabled = WriteHotkey::enabledKey;
inline const std::string& writeHotkeyCode = WriteHotkey::codeKey;
inline constexpr const char* cleanupEngine = "cleanupEngine";
inline constexpr const char* cloudProvider = "cloudProvider";
inline constexpr const char* rawMode = "rawMode";
inline const std::string& providerChosen = FirstRunKey::chosenKey;
inline const std::string claudeConfirmed = CloudConsent::prefKey(CleanupEngine::claude);
inline const std::string openaiConfirmed = CloudConsent::prefKey(CleanupEngine::openai);
inline constexpr const char* onDeviceNoticeShown = "onDeviceNoticeShown";
inline const std::string& onboardingAPIKeyDone = FirstRunKey::apiKeyStepKey;
inline const std::string& onboardingHotkeysDone = FirstRunKey::hotkeysStepKey;
inline constexpr const char* sounds = "sounds";
inline constexpr const char* livePreview = "livePreview";
inline constexpr const char* bubbleStyle = "bubbleStyle";
inline constexpr const char* rdpPasteKeys = "rdpPasteKeys";
// The paste keys the user chose per application (a JSON object of application id -> keys) and
// the applications pasted into recently with the keys posted (a JSON array, newest first).
inline constexpr const char* appPasteKeys = "appPasteKeys";
inline constexpr const char* recentPasteApps = "recentPasteApps";
inline constexpr const char* pasteDelayLocal = "pasteDelayLocal";
inline constexpr const char* restoreDelayLocal = "restoreDelayLocal";
inline constexpr const char* pasteDelayRDP = "pasteDelayRDP";
inline constexpr const char* restoreDelayRDP = "restoreDelayRDP";
inline constexpr const char* restoreClipboardRDP = "restoreClipboardRDP";
inline constexpr const char* refocusRemoteDesktop = "refocusRemoteDesktop";
inline constexpr const char* model = "model";
inline constexpr const char* modelStamps = "modelStamps";
// Per model id, the seconds its last final transcription took per second of audio.
inline constexpr const char* modelCosts = "modelCosts";
// The id of the chosen on-device cleanup model.
inline constexpr const char* cleanupModel = "cleanupModel";
// The longest a recording runs, in minutes; at the cap it stops and is transcribed.
inline constexpr const char* recordingCapMinutes = "recordingCapMinutes";
// "cpu" keeps the speech models off the GPU; anything else, or nothing, lets a GPU device run them.
inline constexpr std::string_view speechDevice = SpeechDeviceChoice::preferenceKey;
// The words the speech model is told to expect: an array of strings.
inline constexpr const char* vocabulary = "vocabulary";
// What is written in place of a heard phrase: an array of {"heard": …, "written": …}.
inline constexpr const char* replacements = "replacements";
}  // namespace PrefKey

// What the application knows of one preference besides its key: the value answered while the
// user never set it (none: the store's own answer, false, 0 or nothing) and, for a delay in
// milliseconds or another bounded number, the lowest value used (`floor`), the highest value
// (`ceiling`) and the `step` of its stepper in the settings.
struct PreferenceSpec {
    std::string name;
    std::optional<PreferenceStore::Value> default_;
    std::optional<std::int64_t> floor;
    std::optional<std::int64_t> ceiling;
    std::optional<std::int64_t> step;
};

// Every key of PrefKey, each once.
const std::vector<PreferenceSpec>& preferenceSpecs();
// The entry of `name`; throws std::out_of_range for a key that is not in the table.
const PreferenceSpec& preferenceSpec(const std::string& name);

// Registers the defaults of the table, the values answered for keys the user never set. Called
// once, first thing at start, before anything reads a preference.
void registerDefaultPreferences(PreferenceStore& store);
// The same for the process-wide store.
void registerDefaultPreferences();

// "cleanupEngine" as an engine; a text that names no engine counts as absent.
std::optional<CleanupEngine> storedCleanupEngine(const PreferenceStore& store);

// "cloudProvider" as an engine; only "claude" and "openai" count, anything else is absent.
std::optional<CleanupEngine> storedCloudProvider(const PreferenceStore& store);

// "bubbleStyle": exactly "classic" is classic; anything else, or nothing, is comic.
BubbleStyle storedBubbleStyle(const PreferenceStore& store);

// "rdpPasteKeys": exactly one of the PasteKeys texts; anything else, or nothing, is auto.
PasteKeys storedRDPPasteKeys(const PreferenceStore& store);

// "vocabulary": its strings in order; anything else in it is skipped. None: empty.
std::vector<std::string> storedVocabulary(const PreferenceStore& store);
void storeVocabulary(PreferenceStore& store, const std::vector<std::string>& terms);

// "replacements": its entries with a string "heard" and "written", in order; anything else in it
// is skipped. None: empty.
std::vector<Replacements::Rule> storedReplacements(const PreferenceStore& store);
void storeReplacements(PreferenceStore& store, const std::vector<Replacements::Rule>& rules);

// "appPasteKeys" as the user's choices; anything malformed counts as no choice.
AppKeyChoices storedAppPasteKeys(const PreferenceStore& store);

// The keys for a paste into `appId`: the user's choice for it, else "rdpPasteKeys" when it is not
// auto, else the application table.
PastePlan storedPastePlan(const PreferenceStore& store, const std::optional<std::string>& appId);

// The recording cap in minutes: the stored value held within the table's floor and ceiling.
std::int64_t recordingCapMinutes(const PreferenceStore& store);

// The delays a paste uses, each raised to its floor. The stored values stay as the user typed.
PasteTiming localPasteTiming(const PreferenceStore& store);
PasteTiming rdpPasteTiming(const PreferenceStore& store);

// The key the Write key monitor watches: the stored Write key when Write mode is on, a key is
// set and it is not the hold-to-talk key; -1 (no Write key) otherwise.
std::int64_t effectiveWriteKeyCode(const PreferenceStore& store);

// A stored hotkey or Write key that names a key this platform's pickers do not offer (Fn / Globe
// where there is no such key) is removed, so the key's default applies; one log line each.
// Called once at start, after the defaults are registered.
void forgetUnofferedHotkeys(PreferenceStore& store);
