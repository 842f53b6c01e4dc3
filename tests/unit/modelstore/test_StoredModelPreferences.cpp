#include "Dictation/speech/StoredModelPreferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Dictation/speech/ModelStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The model store on the real preference file: what a hand-edited or older file holds is read
// the same way, and the stamps written come back after a restart.
TEST(StoredModelPreferences, TheStoreReadsAndWritesTheRealPreferenceFile) {
    TempDir dir;
    LogCapture logs;
    const auto file = dir.path() / "preferences.json";
    std::ofstream(file) << R"({"model":"n.bin","modelStamps":"not a map"})";
    const WhisperModel m{"m.bin", "M", abcDigest, 3};
    const WhisperModel n{"n.bin", "N", abcDigest, 3};
    VirtualClock clock;
    std::filesystem::create_directories(dir.path() / "models");
    std::ofstream(dir.path() / "models/n.bin") << "abc";
    {
        PreferenceStore store(file);
        StoredModelPreferences prefs(store);
        ModelStore models({{m, n}, "http://127.0.0.1:9/", dir.path() / "models"}, prefs, clock);
        EXPECT_EQ(models.current(), n);
        EXPECT_EQ(models.stamps(), nlohmann::json::object());
        EXPECT_EQ(models.verify(n), ModelStore::VerifyResult::ok());
        EXPECT_TRUE(logs.contains("model n.bin sha256 verified"));
    }
    PreferenceStore reopened(file);
    StoredModelPreferences prefs(reopened);
    ModelStore models({{m, n}, "http://127.0.0.1:9/", dir.path() / "models"}, prefs, clock);
    EXPECT_EQ(models.stamps().at("n.bin"), ModelStamp::value(abcDigest, *models.fingerprint(n)));
    logs.clear();
    EXPECT_EQ(models.verify(n), ModelStore::VerifyResult::ok());
    EXPECT_FALSE(logs.contains("sha256")) << "trusted from the stamp in the file";
}

}  // namespace
