#include "Dictation/settings/Preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace {

using json = nlohmann::json;

class PreferencesTest : public ::testing::Test {
  protected:
    TempDir dir;
    PreferenceStore store{dir.path() / "preferences.json"};
};

TEST_F(PreferencesTest, RegistersExactlyTheElevenDefaultsWithoutWritingTheFile) {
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
    };
    for (const auto& [key, value] : registered) {
        EXPECT_EQ(store.object(key), value) << key;
    }
    for (const char* key :
         {"writeModeEnabled", "writeHotkeyCode", "cleanupEngine", "cloudProvider", "rawMode",
          "providerChosen", "claudeConfirmed", "openaiConfirmed", "onDeviceNoticeShown",
          "onboardingAPIKeyDone", "onboardingHotkeysDone", "model", "modelStamps"}) {
        EXPECT_EQ(store.object(key), std::nullopt) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(store.file()));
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

}  // namespace
