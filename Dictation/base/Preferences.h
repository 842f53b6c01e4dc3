#pragma once

#include <cstdint>
#include <optional>

#include "Dictation/base/PreferenceStore.h"
#include "DictationKit/BubbleStyle.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/PasteKeys.h"
#include "DictationKit/PasteTiming.h"

// The preference keys of the application.
namespace PrefKey {
inline constexpr const char* hotkeyCode = "hotkeyCode";
inline constexpr const char* writeModeEnabled = "writeModeEnabled";
inline constexpr const char* writeHotkeyCode = "writeHotkeyCode";
inline constexpr const char* cleanupEngine = "cleanupEngine";
inline constexpr const char* cloudProvider = "cloudProvider";
inline constexpr const char* rawMode = "rawMode";
inline constexpr const char* providerChosen = "providerChosen";
inline constexpr const char* claudeConfirmed = "claudeConfirmed";
inline constexpr const char* openaiConfirmed = "openaiConfirmed";
inline constexpr const char* onDeviceNoticeShown = "onDeviceNoticeShown";
inline constexpr const char* onboardingAPIKeyDone = "onboardingAPIKeyDone";
inline constexpr const char* onboardingHotkeysDone = "onboardingHotkeysDone";
inline constexpr const char* sounds = "sounds";
inline constexpr const char* livePreview = "livePreview";
inline constexpr const char* bubbleStyle = "bubbleStyle";
inline constexpr const char* rdpPasteKeys = "rdpPasteKeys";
inline constexpr const char* pasteDelayLocal = "pasteDelayLocal";
inline constexpr const char* restoreDelayLocal = "restoreDelayLocal";
inline constexpr const char* pasteDelayRDP = "pasteDelayRDP";
inline constexpr const char* restoreDelayRDP = "restoreDelayRDP";
inline constexpr const char* restoreClipboardRDP = "restoreClipboardRDP";
inline constexpr const char* refocusRemoteDesktop = "refocusRemoteDesktop";
inline constexpr const char* model = "model";
inline constexpr const char* modelStamps = "modelStamps";
}  // namespace PrefKey

// Registers the eleven values answered for keys the user never set. Called once, first thing
// at start, before anything reads a preference.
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

// The delays a paste uses, each raised to its floor. The stored values stay as the user typed.
PasteTiming localPasteTiming(const PreferenceStore& store);
PasteTiming rdpPasteTiming(const PreferenceStore& store);

// The key the Write key monitor watches: the stored Write key when Write mode is on, a key is
// set and it is not the hold-to-talk key; -1 (no Write key) otherwise.
std::int64_t effectiveWriteKeyCode(const PreferenceStore& store);
