#include <gtest/gtest.h>
#include <fstream>
#include <optional>
#include <string>

#include "Dictation/app/LocalCleanup.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/Clock.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/TempDir.h"

namespace {

using State = LocalCleanupModel::State;

const CleanupModel small{{"small.gguf", "Small (5 bytes)", std::string(64, '0'), 5}, "o/r/"};
const CleanupModel large{{"large.gguf", "Large (9 bytes)", std::string(64, '1'), 9}, "o/r/"};

struct LocalCleanupTest : testing::Test {
    LocalCleanup make() {
        return LocalCleanup({{small, large}, "http://127.0.0.1:9/"}, dir.path(), prefs, modelPrefs,
                            clock, 1);
    }
    void writeFile(const CleanupModel& entry, const std::string& bytes) {
        std::ofstream(dir.path() / entry.file.id, std::ios::binary) << bytes;
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    FakeModelPreferences modelPrefs;
    VirtualClock clock;
};

// The stored choice when the catalogue has it, else the first (smallest) model.
TEST_F(LocalCleanupTest, ChosenModelIsTheStoredOneElseTheFirst) {
    struct Case {
        std::optional<std::string> stored;
        CleanupModel expected;
    };
    const Case cases[] = {
        {std::nullopt, small},
        {"large.gguf", large},
        {"small.gguf", small},
        {"gone.gguf", small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        if (c.stored) {
            prefs.setString(PrefKey::cleanupModel, *c.stored);
        } else {
            prefs.remove(PrefKey::cleanupModel);
        }
        EXPECT_EQ(make().chosen(), c.expected);
    }
}

TEST_F(LocalCleanupTest, ChoosingStoresTheChoiceAndWithoutItsFileIsNotDownloaded) {
    LocalCleanup local = make();
    local.model()->setDownloading(0.5);
    local.choose(large);
    EXPECT_EQ(prefs.string(PrefKey::cleanupModel), "large.gguf");
    EXPECT_EQ(local.chosen(), large);
    EXPECT_EQ(local.model()->state(), State::notDownloaded);
}

// A present file is loaded on the model's worker; a model that is already busy is left alone.
TEST_F(LocalCleanupTest, LoadIfNeededLoadsAPresentFileOnlyWhenIdle) {
    writeFile(small, "12345");  // the right size, not the published digest
    LocalCleanup local = make();

    local.model()->setDownloading(0.25);
    local.loadIfNeeded();
    EXPECT_EQ(local.model()->state(), State::downloading);
    EXPECT_DOUBLE_EQ(local.model()->downloadFraction(), 0.25);

    local.model()->setNotDownloaded();
    local.loadIfNeeded();
    local.model()->drain();
    EXPECT_EQ(local.model()->state(), State::failed);
    EXPECT_EQ(local.model()->failure(), "the file did not match its digest");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "small.gguf"));

    // After a failure the next attempt looks again: the file went to quarantine.
    local.loadIfNeeded();
    EXPECT_EQ(local.model()->state(), State::notDownloaded);
}

}  // namespace
