#include "Dictation/speech/ModelCatalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Dictation/speech/ModelStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

const std::string digestA(64, 'a');

TEST(ModelCatalog, TheBuiltInCatalogueIsValidAndStartsWithTheDefault) {
    ASSERT_EQ(WhisperModel::all.size(), 3u);
    EXPECT_EQ(WhisperModel::all.front().id, "ggml-large-v3-turbo-q5_0.bin");
    for (const auto& model : WhisperModel::all) {
        EXPECT_TRUE(ModelCatalog::isDigest(model.sha256)) << model.id;
        EXPECT_TRUE(ModelCatalog::isFileName(model.id)) << model.id;
        EXPECT_GT(model.size, 100'000'000) << model.id;
    }
}

TEST(ModelCatalog, ParsesAnArrayOfModelsInOrder) {
    std::string error;
    const auto models =
        ModelCatalog::parse(R"([{"id":"b.bin","name":"B","sha256":")" + digestA + R"(","size":5},
            {"id":"a-1_x.bin","name":"A","sha256":")" +
                                std::string(64, '0') + R"(","size":7}])",
                            error);
    ASSERT_TRUE(models) << error;
    ASSERT_EQ(models->size(), 2u);
    EXPECT_EQ((*models)[0], (WhisperModel{"b.bin", "B", digestA, 5}));
    EXPECT_EQ((*models)[1].id, "a-1_x.bin");
    EXPECT_EQ((*models)[1].size, 7);
}

TEST(ModelCatalog, RejectsWhatCouldHurtOrMislead) {
    const auto entry = [](const std::string& id, const std::string& sha, const std::string& size) {
        return R"([{"id":")" + id + R"(","name":"N","sha256":")" + sha + R"(","size":)" + size +
               "}]";
    };
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{not json"},
        {"an object, not an array", R"({"id":"a"})"},
        {"empty", "[]"},
        {"an entry is no object", "[1]"},
        {"no size", R"([{"id":"a","name":"N","sha256":")" + digestA + R"("}])"},
        {"size as text", entry("a.bin", digestA, "\"5\"")},
        {"size zero", entry("a.bin", digestA, "0")},
        {"size negative", entry("a.bin", digestA, "-3")},
        {"size fractional", entry("a.bin", digestA, "1.5")},
        {"uppercase digest", entry("a.bin", std::string(64, 'A'), "5")},
        {"short digest", entry("a.bin", std::string(63, 'a'), "5")},
        {"non-hex digest", entry("a.bin", std::string(63, 'a') + "g", "5")},
        {"path outside the folder", entry("../evil.bin", digestA, "5")},
        {"path below the folder", entry("sub/a.bin", digestA, "5")},
        {"hidden name", entry(".a.bin", digestA, "5")},
        {"empty id", entry("", digestA, "5")},
        {"URL characters", entry("a.bin?x=1", digestA, "5")},
        {"too long for .part", entry(std::string(251, 'a'), digestA, "5")},
        {"repeated id", R"([{"id":"a","name":"N","sha256":")" + digestA +
                            R"(","size":1},{"id":"a","name":"M","sha256":")" + digestA +
                            R"(","size":2}])"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ModelCatalog::parse(c.text, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

// Overrides come from the environment; each case sets them and restores them.
class ModelStoreConfigTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ::unsetenv("TALVEX_MODEL_BASE_URL");
        ::unsetenv("TALVEX_MODEL_CATALOG");
    }
    std::string writeCatalog(const std::string& text) {
        const auto path = (dir.path() / "catalog.json").string();
        std::ofstream(path) << text;
        return path;
    }
    TempDir dir;
    LogCapture logs;
};

TEST_F(ModelStoreConfigTest, DefaultsWithoutOverrides) {
    const auto config = ModelStore::Config::fromEnvironment();
    EXPECT_EQ(config.catalogue, WhisperModel::all);
    EXPECT_EQ(config.baseURL, ModelStore::defaultBaseURL);
    EXPECT_EQ(config.baseURL.rfind("https://", 0), 0u);
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ModelStoreConfigTest, TheFolderIsUnderTheDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(ModelStore::defaultFolder(), "/srv/data/Dictation/models");
    ::setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    const char* home = std::getenv("HOME");
    EXPECT_EQ(ModelStore::defaultFolder(),
              std::filesystem::path(home ? home : "/") / ".local/share/Dictation/models");
    ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST_F(ModelStoreConfigTest, ValidOverridesReplaceTheDefaults) {
    ::setenv("TALVEX_MODEL_BASE_URL", "http://127.0.0.1:8080/models", 1);
    ::setenv("TALVEX_MODEL_CATALOG",
             writeCatalog(R"([{"id":"t.bin","name":"T","sha256":")" + digestA + R"(","size":9}])")
                 .c_str(),
             1);
    const auto config = ModelStore::Config::fromEnvironment();
    EXPECT_EQ(config.baseURL, "http://127.0.0.1:8080/models/");
    ASSERT_EQ(config.catalogue.size(), 1u);
    EXPECT_EQ(config.catalogue[0].id, "t.bin");
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ModelStoreConfigTest, InvalidOverridesAreLoggedAndTheDefaultsUsed) {
    struct Case {
        std::string catalog;  // text of the file; "" = no file at all
        std::string logPart;
    };
    for (const auto& c :
         {Case{"", "cannot be read"}, Case{"[oops", "not a JSON array"},
          Case{R"([{"id":"t.bin","name":"T","sha256":")" + std::string(64, 'F') + R"(","size":9}])",
               "the sha256 of t.bin is not 64 lowercase hexadecimal digits"}}) {
        logs.clear();
        const std::string path =
            c.catalog.empty() ? (dir.path() / "missing.json").string() : writeCatalog(c.catalog);
        ::setenv("TALVEX_MODEL_CATALOG", path.c_str(), 1);
        ::setenv("TALVEX_MODEL_BASE_URL", "file:///etc/", 1);
        const auto config = ModelStore::Config::fromEnvironment();
        EXPECT_EQ(config.catalogue, WhisperModel::all) << c.logPart;
        EXPECT_EQ(config.baseURL, ModelStore::defaultBaseURL);
        EXPECT_TRUE(logs.contains("model catalog " + path + " rejected: " + c.logPart +
                                  "; using the built-in catalog"))
            << c.logPart;
        EXPECT_TRUE(logs.contains("model base URL file:///etc/ rejected"));
    }
}

}  // namespace
