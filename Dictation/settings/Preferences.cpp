#include "Dictation/settings/Preferences.h"

void registerDefaultPreferences(PreferenceStore& store) {
    store.registerDefaults({
        {PrefKey::rdpPasteKeys, "auto"},
        {PrefKey::sounds, true},
        {PrefKey::livePreview, true},
        {PrefKey::bubbleStyle, "comic"},
        {PrefKey::restoreClipboardRDP, true},
        {PrefKey::refocusRemoteDesktop, true},
        {PrefKey::hotkeyCode, 61},
        {PrefKey::pasteDelayLocal, 50},
        {PrefKey::restoreDelayLocal, 300},
        {PrefKey::pasteDelayRDP, 400},
        {PrefKey::restoreDelayRDP, 1500},
    });
}

std::optional<CleanupEngine> storedCleanupEngine(const PreferenceStore& store) {
    const auto text = store.string(PrefKey::cleanupEngine);
    return text ? fromRaw<CleanupEngine>(*text) : std::nullopt;
}

std::optional<CleanupEngine> storedCloudProvider(const PreferenceStore& store) {
    const auto text = store.string(PrefKey::cloudProvider);
    const auto engine = text ? fromRaw<CleanupEngine>(*text) : std::nullopt;
    return engine && isCloud(*engine) ? engine : std::nullopt;
}
