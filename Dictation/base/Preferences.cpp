#include "Dictation/base/Preferences.h"

#include "DictationKit/WriteHotkey.h"

void registerDefaultPreferences(PreferenceStore& store) {
    store.registerDefaults({
        {PrefKey::rdpPasteKeys, "auto"},
        {PrefKey::sounds, true},
        {PrefKey::livePreview, true},
        {PrefKey::bubbleStyle, "comic"},
        {PrefKey::restoreClipboardRDP, true},
        {PrefKey::refocusRemoteDesktop, true},
        {PrefKey::hotkeyCode, 61},
        {PrefKey::pasteDelayLocal, PasteTiming::localDefault.pasteMs},
        {PrefKey::restoreDelayLocal, PasteTiming::localDefault.restoreMs},
        {PrefKey::pasteDelayRDP, PasteTiming::rdpDefault.pasteMs},
        {PrefKey::restoreDelayRDP, PasteTiming::rdpDefault.restoreMs},
    });
}

void registerDefaultPreferences() {
    registerDefaultPreferences(PreferenceStore::standard());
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

BubbleStyle storedBubbleStyle(const PreferenceStore& store) {
    return bubbleStyle(store.string(PrefKey::bubbleStyle));
}

PasteKeys storedRDPPasteKeys(const PreferenceStore& store) {
    const auto text = store.string(PrefKey::rdpPasteKeys);
    return (text ? fromRaw<PasteKeys>(*text) : std::nullopt).value_or(PasteKeys::auto_);
}

PasteTiming localPasteTiming(const PreferenceStore& store) {
    return PasteTiming{store.integer(PrefKey::pasteDelayLocal),
                       store.integer(PrefKey::restoreDelayLocal)}
        .clampedForLocal();
}

PasteTiming rdpPasteTiming(const PreferenceStore& store) {
    return PasteTiming{store.integer(PrefKey::pasteDelayRDP),
                       store.integer(PrefKey::restoreDelayRDP)}
        .clampedForRDP();
}

std::int64_t effectiveWriteKeyCode(const PreferenceStore& store) {
    const std::int64_t write = store.integer(WriteHotkey::codeKey);
    const bool armed = WriteHotkey::armed(store.boolean(WriteHotkey::enabledKey), write,
                                          store.integer(PrefKey::hotkeyCode));
    return armed ? write : -1;
}
