#include "Dictation/base/Preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using json = nlohmann::json;

class PreferencesTest : public ::testing::Test {
  protected:
    TempDir dir;
    PreferenceStore store{dir.path() / "preferences.json"};
};

TEST_F(PreferencesTest, RegistersExactlyTheTwelveDefaultsWithoutWritingTheFile) {
    registerDefaultPreferences(store);
    const std::vector<std::pair<const char*, json>> registered = {
        {"rdpPasteKeys", "auto"},
        {"sounds", true},
        {"livePreview", true},
        {"bubbleStyle", "comic"},
        {"restoreClipboardRDP", true},
        {"refocusRemoteDesktop", true},
        {"hotkeyCode", 61},
        {"pasteDelayLocal", 50},
        {"restoreDelayLocal", 300},
        {"pasteDelayRDP", 400},
        {"restoreDelayRDP", 1500},
        {"recordingCapMinutes", 10},
    };
    for (const auto& [key, value] : registered) {
        EXPECT_EQ(store.object(key), value) << key;
    }
    for (const char* key :
         {"writeModeEnabled", "writeHotkeyCode", "cleanupEngine", "cloudProvider", "rawMode",
          "providerChosen", "claudeConfirmed", "openaiConfirmed", "onDeviceNoticeShown",
          "onboardingAPIKeyDone", "onboardingHotkeysDone", "model", "modelStamps", "modelCosts",
          "cleanupModel", "speechDevice", "appPasteKeys", "recentPasteApps"}) {
        EXPECT_EQ(store.object(key), std::nullopt) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(store.file()));
}

// Fn / Globe is no key here: a stored hotkey or Write key that names it falls back to its
// default, with a log line; every other stored key code stays as it is.
TEST_F(PreferencesTest, StoredFnGlobeKeysFallBackToTheirDefaults) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* name;
        std::optional<std::int64_t> hotkey, writeKey;
        std::int64_t hotkeyAfter;
        std::optional<std::int64_t> writeKeyAfter;
        Lines log;
    } cases[] = {
        {"hotkey",
         63,
         105,
         61,
         105,
         {"hotkeyCode: Fn / Globe is not a key here, back to the default Right Alt"}},
        {"write key",
         62,
         63,
         62,
         54,
         {"writeHotkeyCode: Fn / Globe is not a key here, back to the default Right Super"}},
        {"both",
         63,
         63,
         61,
         54,
         {"hotkeyCode: Fn / Globe is not a key here, back to the default Right Alt",
          "writeHotkeyCode: Fn / Globe is not a key here, back to the default Right Super"}},
        {"write key beside Right Super",
         54,
         63,
         54,
         62,
         {"writeHotkeyCode: Fn / Globe is not a key here, back to the default Right Control"}},
        {"other keys", 105, 54, 105, 54, {}},
        {"nothing stored", std::nullopt, std::nullopt, 61, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        PreferenceStore prefs{folder.path() / "preferences.json"};
        registerDefaultPreferences(prefs);
        if (c.hotkey) {
            prefs.setInteger(PrefKey::hotkeyCode, *c.hotkey);
        }
        if (c.writeKey) {
            prefs.setInteger(PrefKey::writeHotkeyCode, *c.writeKey);
        }
        LogCapture logs;
        forgetUnofferedHotkeys(prefs);
        EXPECT_EQ(prefs.integer(PrefKey::hotkeyCode), c.hotkeyAfter);
        EXPECT_EQ(prefs.optionalInteger(PrefKey::writeHotkeyCode), c.writeKeyAfter);
        EXPECT_EQ(logs.lines(), c.log);
        // What is stored is what a new start reads.
        PreferenceStore reread{folder.path() / "preferences.json"};
        registerDefaultPreferences(reread);
        EXPECT_EQ(reread.integer(PrefKey::hotkeyCode), c.hotkeyAfter);
        EXPECT_EQ(reread.optionalInteger(PrefKey::writeHotkeyCode), c.writeKeyAfter);
    }
}

TEST_F(PreferencesTest, TheRegisteredDefaultsAndTheDelayFloorsComeFromTheTable) {
    registerDefaultPreferences(store);
    std::set<std::string> seen;
    for (const PreferenceSpec& spec : preferenceSpecs()) {
        EXPECT_TRUE(seen.insert(spec.name).second) << spec.name << " is in the table twice";
        EXPECT_EQ(store.object(spec.name), spec.default_) << spec.name;
        EXPECT_EQ(&preferenceSpec(spec.name), &spec) << spec.name;
    }
    EXPECT_THROW(preferenceSpec("noSuchPreference"), std::out_of_range);

    // Each delay: a stored value below the table's floor is used at that floor; the default
    // lies within the stepper's range and on its steps.
    const std::pair<std::string, std::function<std::int64_t(const PreferenceStore&)>> delays[] = {
        {PrefKey::pasteDelayLocal, [](const auto& s) { return localPasteTiming(s).pasteMs; }},
        {PrefKey::restoreDelayLocal, [](const auto& s) { return localPasteTiming(s).restoreMs; }},
        {PrefKey::pasteDelayRDP, [](const auto& s) { return rdpPasteTiming(s).pasteMs; }},
        {PrefKey::restoreDelayRDP, [](const auto& s) { return rdpPasteTiming(s).restoreMs; }},
    };
    for (const auto& [key, used] : delays) {
        const PreferenceSpec& spec = preferenceSpec(key);
        ASSERT_TRUE(spec.floor && spec.default_) << key;
        EXPECT_EQ(used(store), spec.default_->get<std::int64_t>()) << key;
        store.setInteger(key, *spec.floor - 1);
        EXPECT_EQ(used(store), *spec.floor) << key;
        store.setInteger(key, *spec.floor);
        EXPECT_EQ(used(store), *spec.floor) << key;
        if (spec.step) {
            const std::int64_t answer = spec.default_->get<std::int64_t>();
            EXPECT_GE(answer, *spec.floor) << key;
            EXPECT_LE(answer, spec.ceiling.value()) << key;
            EXPECT_EQ((answer - *spec.floor) % *spec.step, 0) << key;
        }
    }
}

// The recording cap: ten minutes until the user sets one; a stored value outside one minute to
// an hour is used at the nearer end, and a value of another type counts as not set.
TEST_F(PreferencesTest, RecordingCapIsHeldBetweenOneMinuteAndAnHour) {
    registerDefaultPreferences(store);
    const PreferenceSpec& spec = preferenceSpec(PrefKey::recordingCapMinutes);
    EXPECT_EQ(spec.floor, 1);
    EXPECT_EQ(spec.ceiling, 60);
    EXPECT_EQ(recordingCapMinutes(store), 10);
    const struct {
        json stored;
        std::int64_t used;
    } cases[] = {
        {10, 10}, {1, 1}, {60, 60}, {25, 25}, {0, 1}, {-5, 1}, {61, 60}, {100000, 60}, {"30", 10},
    };
    for (const auto& c : cases) {
        json all = json::object();
        all[PrefKey::recordingCapMinutes] = c.stored;
        std::ofstream(store.file()) << all.dump();
        PreferenceStore reloaded(store.file());
        registerDefaultPreferences(reloaded);
        EXPECT_EQ(recordingCapMinutes(reloaded), c.used) << c.stored.dump();
    }
}

struct EngineCase {
    json stored;  // null: absent
    std::optional<CleanupEngine> engine;
    std::optional<CleanupEngine> provider;
};

TEST_F(PreferencesTest, EngineAndProviderParsing) {
    const EngineCase cases[] = {
        {nullptr, std::nullopt, std::nullopt},
        {"claude", CleanupEngine::claude, CleanupEngine::claude},
        {"openai", CleanupEngine::openai, CleanupEngine::openai},
        {"ondevice", CleanupEngine::onDevice, std::nullopt},
        {"off", CleanupEngine::off, std::nullopt},
        {"Claude", std::nullopt, std::nullopt},
        {"gpt", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Written straight into the file so that a value of the wrong type can be stored too.
        json all = json::object();
        if (!c.stored.is_null()) {
            all[PrefKey::cleanupEngine] = c.stored;
            all[PrefKey::cloudProvider] = c.stored;
        }
        std::ofstream(store.file()) << all.dump();
        PreferenceStore reloaded(store.file());
        EXPECT_EQ(storedCleanupEngine(reloaded), c.engine) << c.stored.dump();
        EXPECT_EQ(storedCloudProvider(reloaded), c.provider) << c.stored.dump();
    }
}

// Stores `value` (any JSON type) under `key` straight in the file and loads a fresh store.
std::unique_ptr<PreferenceStore> storeHolding(const std::filesystem::path& file, const char* key,
                                              const json& value) {
    json all = json::object();
    if (!value.is_null()) {
        all[key] = value;
    }
    std::ofstream(file) << all.dump();
    auto loaded = std::make_unique<PreferenceStore>(file);
    registerDefaultPreferences(*loaded);
    return loaded;
}

TEST_F(PreferencesTest, BubbleStyleAndRemoteDesktopPasteKeysReadExactTextsOnly) {
    const std::pair<json, BubbleStyle> styles[] = {
        {nullptr, BubbleStyle::comic},    {"classic", BubbleStyle::classic},
        {"comic", BubbleStyle::comic},    {"Classic", BubbleStyle::comic},
        {" classic", BubbleStyle::comic}, {true, BubbleStyle::comic},
    };
    for (const auto& [stored, expected] : styles) {
        EXPECT_EQ(storedBubbleStyle(*storeHolding(store.file(), PrefKey::bubbleStyle, stored)),
                  expected)
            << stored.dump();
    }
    const std::pair<json, PasteKeys> keys[] = {
        {nullptr, PasteKeys::auto_},
        {"auto", PasteKeys::auto_},
        {"cmd", PasteKeys::cmd},
        {"ctrl", PasteKeys::ctrl},
        {"Ctrl", PasteKeys::auto_},
        {"", PasteKeys::auto_},
        {2, PasteKeys::auto_},
        {"ctrlShift", PasteKeys::ctrlShift},
        {"shiftInsert", PasteKeys::shiftInsert},
    };
    for (const auto& [stored, expected] : keys) {
        EXPECT_EQ(storedRDPPasteKeys(*storeHolding(store.file(), PrefKey::rdpPasteKeys, stored)),
                  expected)
            << stored.dump();
    }
    // Without the registered defaults nothing is stored at all: still comic and auto.
    EXPECT_EQ(storedBubbleStyle(store), BubbleStyle::comic);
    EXPECT_EQ(storedRDPPasteKeys(store), PasteKeys::auto_);
}

TEST_F(PreferencesTest, PasteDelaysAreRaisedToTheirFloorsForUseButStoredAsTyped) {
    registerDefaultPreferences(store);
    EXPECT_EQ(localPasteTiming(store), (PasteTiming{50, 300}));
    EXPECT_EQ(rdpPasteTiming(store), (PasteTiming{400, 1500}));

    store.setInteger(PrefKey::pasteDelayLocal, 5);
    store.setInteger(PrefKey::restoreDelayLocal, 99);
    store.setInteger(PrefKey::pasteDelayRDP, 251);
    store.setInteger(PrefKey::restoreDelayRDP, 999);
    EXPECT_EQ(localPasteTiming(store), (PasteTiming{20, 100}));
    EXPECT_EQ(rdpPasteTiming(store), (PasteTiming{251, 1000}));
    EXPECT_EQ(store.integer(PrefKey::pasteDelayLocal), 5);
    EXPECT_EQ(store.integer(PrefKey::restoreDelayRDP), 999);
    EXPECT_EQ(PreferenceStore(store.file()).integer(PrefKey::pasteDelayLocal), 5);
}

struct WriteKeyCase {
    std::optional<bool> enabled;  // nullopt: never set
    std::optional<std::int64_t> write;
    std::optional<std::int64_t> dictation;  // nullopt: the registered 61
    std::int64_t expected;
};

TEST_F(PreferencesTest, EffectiveWriteKeyCode) {
    const WriteKeyCase cases[] = {
        {true, 54, std::nullopt, 54},  // on, its own key
        {true, 54, 62, 54},
        {false, 54, std::nullopt, -1},         // Write mode off
        {std::nullopt, 54, std::nullopt, -1},  // never switched on
        {true, 0, std::nullopt, -1},           // no key
        {true, std::nullopt, std::nullopt, -1},
        {true, 61, std::nullopt, -1},  // same as the registered hold-to-talk key
        {true, 62, 62, -1},            // same as the chosen hold-to-talk key
    };
    registerDefaultPreferences(store);
    for (const auto& c : cases) {
        c.enabled ? store.setBoolean(PrefKey::writeModeEnabled, *c.enabled)
                  : store.remove(PrefKey::writeModeEnabled);
        c.write ? store.setInteger(PrefKey::writeHotkeyCode, *c.write)
                : store.remove(PrefKey::writeHotkeyCode);
        c.dictation ? store.setInteger(PrefKey::hotkeyCode, *c.dictation)
                    : store.remove(PrefKey::hotkeyCode);
        EXPECT_EQ(effectiveWriteKeyCode(store), c.expected)
            << c.enabled.value_or(false) << " " << c.write.value_or(-9) << " "
            << c.dictation.value_or(-9);
    }
}

}  // namespace
