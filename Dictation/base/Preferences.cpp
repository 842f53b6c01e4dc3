#include "Dictation/base/Preferences.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "Dictation/base/Log.h"
#include "DictationKit/AppPasteKeys.h"
#include "DictationKit/HotkeyKeys.h"

namespace {

// A preference that is no delay, with the value answered while the user never set it, if any.
PreferenceSpec key(const std::string& name,
                   std::optional<PreferenceStore::Value> answer = std::nullopt) {
    return {name, std::move(answer), std::nullopt, std::nullopt, std::nullopt};
}

// A delay in milliseconds: its default and floor, and the range and step of its stepper where
// the settings show one.
PreferenceSpec delay(const std::string& name, std::int64_t answer, std::int64_t lowest,
                     std::optional<std::int64_t> highest = std::nullopt,
                     std::optional<std::int64_t> by = std::nullopt) {
    return {name, answer, lowest, highest, by};
}

// A number held between `lowest` and `highest`, with its default and stepper step.
PreferenceSpec bounded(const std::string& name, std::int64_t answer, std::int64_t lowest,
                       std::int64_t highest, std::int64_t by) {
    return {name, answer, lowest, highest, by};
}

// A stuck key would otherwise record until memory runs out (10 minutes of 16 kHz floats are
// 38 MB); an hour is the most anyone dictates in one go.
constexpr std::int64_t recordingCapDefault = 10;
constexpr std::int64_t recordingCapFloor = 1;
constexpr std::int64_t recordingCapCeiling = 60;

}  // namespace

const std::vector<PreferenceSpec>& preferenceSpecs() {
    static const std::vector<PreferenceSpec> table{
        key(PrefKey::hotkeyCode, 61),
        key(PrefKey::writeModeEnabled),
        key(PrefKey::writeHotkeyCode),
        key(PrefKey::cleanupEngine),
        key(PrefKey::cloudProvider),
        key(PrefKey::rawMode),
        key(PrefKey::providerChosen),
        key(PrefKey::claudeConfirmed),
        key(PrefKey::openaiConfirmed),
        key(PrefKey::onDeviceNoticeShown),
        key(PrefKey::onboardingAPIKeyDone),
        key(PrefKey::onboardingHotkeysDone),
        key(PrefKey::sounds, true),
        key(PrefKey::livePreview, true),
        key(PrefKey::bubbleStyle, rawValue(BubbleStyle::comic)),
        key(PrefKey::rdpPasteKeys, rawValue(PasteKeys::auto_)),
        key(PrefKey::appPasteKeys),
        key(PrefKey::recentPasteApps),
        delay(PrefKey::pasteDelayLocal, PasteTiming::localDefault.pasteMs,
              PasteTiming::localFloor.pasteMs, 2000, 10),
        delay(PrefKey::restoreDelayLocal, PasteTiming::localDefault.restoreMs,
              PasteTiming::localFloor.restoreMs, 5000, 50),
        delay(PrefKey::pasteDelayRDP, PasteTiming::rdpDefault.pasteMs,
              PasteTiming::rdpFloor.pasteMs),
        delay(PrefKey::restoreDelayRDP, PasteTiming::rdpDefault.restoreMs,
              PasteTiming::rdpFloor.restoreMs, 5000, 50),
        key(PrefKey::restoreClipboardRDP, true),
        key(PrefKey::refocusRemoteDesktop, true),
        key(PrefKey::model),
        key(PrefKey::modelStamps),
        key(PrefKey::modelCosts),
        key(PrefKey::cleanupModel),
        bounded(PrefKey::recordingCapMinutes, recordingCapDefault, recordingCapFloor,
                recordingCapCeiling, 1),
        key(std::string(PrefKey::speechDevice)),
        key(PrefKey::vocabulary),
        key(PrefKey::replacements),
    };
    return table;
}

const PreferenceSpec& preferenceSpec(const std::string& name) {
    for (const PreferenceSpec& spec : preferenceSpecs()) {
        if (spec.name == name) {
            return spec;
        }
    }
    throw std::out_of_range("no preference " + name);
}

void registerDefaultPreferences(PreferenceStore& store) {
    std::map<std::string, PreferenceStore::Value> defaults;
    for (const PreferenceSpec& spec : preferenceSpecs()) {
        if (spec.default_) {
            defaults.emplace(spec.name, *spec.default_);
        }
    }
    store.registerDefaults(defaults);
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

std::vector<std::string> storedVocabulary(const PreferenceStore& store) {
    std::vector<std::string> terms;
    for (const auto& entry : store.array(PrefKey::vocabulary).value_or(PreferenceStore::Value())) {
        if (entry.is_string()) {
            terms.push_back(entry.get<std::string>());
        }
    }
    return terms;
}

void storeVocabulary(PreferenceStore& store, const std::vector<std::string>& terms) {
    store.setArray(PrefKey::vocabulary, PreferenceStore::Value(terms));
}

std::vector<Replacements::Rule> storedReplacements(const PreferenceStore& store) {
    std::vector<Replacements::Rule> rules;
    for (const auto& entry :
         store.array(PrefKey::replacements).value_or(PreferenceStore::Value())) {
        const auto heard = entry.is_object() ? entry.find("heard") : entry.end();
        const auto written = entry.is_object() ? entry.find("written") : entry.end();
        if (heard != entry.end() && written != entry.end() && heard->is_string() &&
            written->is_string()) {
            rules.push_back({heard->get<std::string>(), written->get<std::string>()});
        }
    }
    return rules;
}

void storeReplacements(PreferenceStore& store, const std::vector<Replacements::Rule>& rules) {
    PreferenceStore::Value entries = PreferenceStore::Value::array();
    for (const Replacements::Rule& rule : rules) {
        entries.push_back({{"heard", rule.heard}, {"written", rule.written}});
    }
    store.setArray(PrefKey::replacements, entries);
}

AppKeyChoices storedAppPasteKeys(const PreferenceStore& store) {
    return AppPasteKeys::choices(store.object(PrefKey::appPasteKeys));
}

PastePlan storedPastePlan(const PreferenceStore& store, const std::optional<std::string>& appId) {
    return pastePlan(appId, storedRDPPasteKeys(store), storedAppPasteKeys(store));
}

std::int64_t recordingCapMinutes(const PreferenceStore& store) {
    const PreferenceSpec& spec = preferenceSpec(PrefKey::recordingCapMinutes);
    return std::clamp(store.integer(PrefKey::recordingCapMinutes), spec.floor.value(),
                      spec.ceiling.value());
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

void forgetUnofferedHotkeys(PreferenceStore& store) {
    if (HotkeyKeys::offered(HotkeyKeys::fnGlobe)) {
        return;
    }
    const std::string hotkey = PrefKey::hotkeyCode;
    if (store.optionalInteger(hotkey) == HotkeyKeys::fnGlobe) {
        store.remove(hotkey);
        log(hotkey + ": Fn / Globe is not a key here, back to the default " +
            HotkeyKeys::label(store.integer(hotkey)));
    }
    if (store.optionalInteger(PrefKey::writeHotkeyCode) == HotkeyKeys::fnGlobe) {
        const std::int64_t fallback = FirstRunKey::defaultWriteKey(store.integer(hotkey));
        store.setInteger(PrefKey::writeHotkeyCode, fallback);
        log(PrefKey::writeHotkeyCode + ": Fn / Globe is not a key here, back to the default " +
            HotkeyKeys::label(fallback));
    }
}
