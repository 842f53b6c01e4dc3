#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "Dictation/llm/CleanupModelCatalog.h"
#include "Dictation/speech/ModelCatalog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

const std::string digest(64, 'a');

}  // namespace

TEST(CleanupModelCatalog, BuiltInModelsAreWellFormedWithDistinctFiles) {
    const auto& models = CleanupModelCatalog::builtIn();
    ASSERT_EQ(models.size(), 2U);
    std::set<std::string> ids;
    for (const CleanupModel& m : models) {
        SCOPED_TRACE(m.file.id);
        EXPECT_TRUE(ModelCatalog::isFileName(m.file.id));
        EXPECT_TRUE(ModelCatalog::isDigest(m.file.sha256));
        EXPECT_GT(m.file.size, 100'000'000);
        EXPECT_TRUE(m.folder.ends_with("/resolve/main/"));
        EXPECT_TRUE(m.file.id.ends_with(".gguf"));
        EXPECT_TRUE(ids.insert(m.file.id).second);
    }
    // The store puts each file in the speech models' folder and fetches it from its folder.
    const auto config = CleanupModelCatalog::storeConfig(models[1], "https://mirror.test/", "/m");
    EXPECT_EQ(config.catalogue, std::vector<WhisperModel>{models[1].file});
    EXPECT_EQ(config.baseURL, "https://mirror.test/" + models[1].folder);
    EXPECT_EQ(config.folder, "/m");
}

TEST(CleanupModelCatalog, ParsesACatalogueFileOrSaysWhyNot) {
    struct Case {
        std::string text;
        bool valid;
        std::string error;
    };
    const auto entry = [](const std::string& folder) {
        return R"({"id":"m.gguf","name":"M","sha256":")" + digest + R"(","size":5,"folder":)" +
               folder + "}";
    };
    const Case cases[] = {
        {"[" + entry(R"("o/r/resolve/main/")") + "]", true, ""},
        {"[" + entry(R"("mirror/")") + "]", true, ""},
        {"[" + entry(R"("o/r")") + "]", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {"[" + entry(R"("/o/r/")") + "]", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {"[" + entry(R"("o/../r/")") + "]", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {"[" + entry(R"("https://x/")") + "]", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {"[" + entry("7") + "]", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {R"([{"id":"m.gguf","name":"M","sha256":")" + digest + R"(","size":5}])", false,
         "the folder of m.gguf is not a relative path ending in '/'"},
        {"[]", false, "no models"},
        {"{", false, "not a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto models = CleanupModelCatalog::parse(c.text, error);
        EXPECT_EQ(models.has_value(), c.valid);
        if (models) {
            ASSERT_EQ(models->size(), 1U);
            EXPECT_EQ(models->front().file, (WhisperModel{"m.gguf", "M", digest, 5}));
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(CleanupModelCatalog, EnvironmentOverridesTheBaseURLAndTheCatalogue) {
    TempDir dir;
    LogCapture capture;
    {
        const auto config = CleanupModelCatalog::Config::fromEnvironment();
        EXPECT_EQ(config.baseURL, CleanupModelCatalog::defaultBaseURL);
        EXPECT_EQ(config.catalogue, CleanupModelCatalog::builtIn());
    }
    {
        std::ofstream(dir.path() / "catalogue.json") << R"([{"id":"m.gguf","name":"M","sha256":")" +
                                                            digest +
                                                            R"(","size":5,"folder":"local/"}])";
        ScopedEnv base("TALVEX_CLEANUP_MODEL_BASE_URL", "http://127.0.0.1:8000");
        ScopedEnv catalogue("TALVEX_CLEANUP_MODEL_CATALOG",
                            (dir.path() / "catalogue.json").string());
        const auto config = CleanupModelCatalog::Config::fromEnvironment();
        EXPECT_EQ(config.baseURL, "http://127.0.0.1:8000/");
        EXPECT_EQ(config.catalogue,
                  (std::vector<CleanupModel>{{{"m.gguf", "M", digest, 5}, "local/"}}));
    }
    {
        std::ofstream(dir.path() / "bad.json") << "[]";
        ScopedEnv base("TALVEX_CLEANUP_MODEL_BASE_URL", "ftp://mirror");
        ScopedEnv catalogue("TALVEX_CLEANUP_MODEL_CATALOG", (dir.path() / "bad.json").string());
        const auto config = CleanupModelCatalog::Config::fromEnvironment();
        EXPECT_EQ(config.baseURL, CleanupModelCatalog::defaultBaseURL);
        EXPECT_EQ(config.catalogue, CleanupModelCatalog::builtIn());
        EXPECT_TRUE(capture.contains(
            "cleanup model base URL ftp://mirror rejected: not an http or https URL"));
        EXPECT_TRUE(capture.contains("rejected: no models; using the built-in catalog"));
    }
}
