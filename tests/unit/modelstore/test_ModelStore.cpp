#include "Dictation/speech/ModelStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <system_error>

#include "tests/support/FakeModelPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

// Known SHA-256 vectors.
const std::string abc = "abc";
const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string abd = "abd";
const std::string abdDigest = "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9";
const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A clock that runs `hook` when it is read for the second time (right after a hash).
class HookClock final : public Clock {
  public:
    std::function<void()> hook;
    std::int64_t nowMs() const override {
        if (++reads_ == 2 && hook) {
            hook();
        }
        return 0;
    }
    std::chrono::system_clock::time_point wallNow() const override { return {}; }
    void sleepMs(std::int64_t) override {}

  private:
    mutable int reads_ = 0;
};

class ModelStoreTest : public ::testing::Test {
  protected:
    const WhisperModel model{"m.bin", "M", abcDigest, 3};
    const WhisperModel other{"n.bin", "N", emptyDigest, 7};

    ModelStore::Config config() const {
        return {{model, other}, "http://127.0.0.1:9/", dir.path() / "data/Dictation/models"};
    }
    std::filesystem::path path(const std::string& name) const {
        return dir.path() / "data/Dictation/models" / name;
    }
    std::optional<std::string> stampOf(const std::string& id) const {
        const auto map = store.stamps();
        const auto it = map.find(id);
        return it == map.end() ? std::nullopt : std::optional(it->get<std::string>());
    }
    std::string canonicalStamp(const std::string& digest) const {
        return ModelStamp::value(digest, *store.fingerprint(model));
    }
    int hashLines() const {
        int n = 0;
        for (const auto& line : logs.lines()) {
            n += line.find("sha256") != std::string::npos;
        }
        return n;
    }

    TempDir dir;
    FakeModelPreferences prefs;
    HookClock clock;
    LogCapture logs;
    ModelStore store{config(), prefs, clock};
};

TEST_F(ModelStoreTest, Sha256HexGivesLowercaseDigestsLikeSha256sum) {
    struct Case {
        std::string content;
        std::string digest;
    };
    for (const auto& c :
         {Case{"", emptyDigest}, Case{abc, abcDigest},
          Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}}) {
        writeFile(dir.path() / "f", c.content);
        EXPECT_EQ(ModelStore::sha256Hex(dir.path() / "f"), c.digest) << c.content;
    }
    // Across the 8 MiB chunk boundary.
    std::mt19937 random(1);
    std::string big(8 * 1024 * 1024 + 5, '\0');
    for (auto& ch : big) {
        ch = static_cast<char>(random());
    }
    writeFile(dir.path() / "big", big);
    ASSERT_EQ(Process::run({"sha256sum", (dir.path() / "big").string()}, {},
                           (dir.path() / "sum").string()),
              0);
    EXPECT_EQ(ModelStore::sha256Hex(dir.path() / "big"),
              readFile(dir.path() / "sum").substr(0, 64));
}

TEST_F(ModelStoreTest, Sha256HexFailsWhenTheFileCannotBeOpenedOrRead) {
    EXPECT_THROW(ModelStore::sha256Hex(dir.path() / "missing"), std::system_error);
    EXPECT_THROW(ModelStore::sha256Hex(dir.path()), std::system_error);  // a folder reads EISDIR
}

// A catalogue without the fast model: on the CPU too, no usable choice means its first entry.
TEST_F(ModelStoreTest, CurrentIsTheChosenCatalogueEntryOrTheFirst) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    for (const auto& c : {Case{std::nullopt, "m.bin"}, Case{"n.bin", "n.bin"},
                          Case{"m.bin", "m.bin"}, Case{"N.BIN", "m.bin"}, Case{"n.bin ", "m.bin"},
                          Case{"ggml-small.en.bin", "m.bin"}, Case{"", "m.bin"}}) {
        prefs.setModel(c.stored);
        EXPECT_EQ(store.current().id, c.expected) << c.stored.value_or("(absent)");
    }
}

// The built-in catalogue: a stored choice stays; without one, the best model with a GPU device
// and the fast one on the CPU.
TEST_F(ModelStoreTest, WithoutAChoiceTheBuiltInDefaultFitsTheDevice) {
    struct Case {
        std::optional<std::string> stored;
        bool gpu;
        std::size_t expected;  // index in the built-in catalogue
    };
    for (const Case& c :
         {Case{std::nullopt, false, 2}, Case{std::nullopt, true, 0},
          Case{"no-such-model.bin", false, 2}, Case{"no-such-model.bin", true, 0},
          Case{"ggml-large-v3-turbo-q5_0.bin", false, 0}, Case{"ggml-small.en.bin", false, 1},
          Case{"ggml-small.en.bin", true, 1}, Case{"ggml-base.en.bin", true, 2}}) {
        FakeModelPreferences builtInPrefs;
        builtInPrefs.setModel(c.stored);
        ModelStore builtIn({.folder = dir.path() / "b", .gpuFound = c.gpu}, builtInPrefs, clock);
        EXPECT_EQ(builtIn.current(), WhisperModel::all[c.expected])
            << c.stored.value_or("(absent)") << (c.gpu ? " with a GPU" : " on the CPU");
    }
    // The default is not stored: the choice stays open until the user makes one.
    FakeModelPreferences untouched;
    ModelStore builtIn({.folder = dir.path() / "b"}, untouched, clock);
    EXPECT_EQ(builtIn.current().id, "ggml-base.en.bin");
    EXPECT_EQ(untouched.model(), std::nullopt);
}

TEST_F(ModelStoreTest, TheFolderIsCreatedWhenAskedFor) {
    EXPECT_FALSE(std::filesystem::exists(path("")));
    EXPECT_EQ(store.folder(), path("").parent_path());
    EXPECT_TRUE(std::filesystem::is_directory(path("")));
    EXPECT_EQ(store.modelPath(model), path("m.bin"));
    EXPECT_EQ(store.partPath(model), path("m.bin.part"));
    EXPECT_EQ(store.badPath(model), path("m.bin.bad"));
}

TEST_F(ModelStoreTest, PresenceNeedsTheCatalogueSizeAndTheFingerprintFollowsLinks) {
    EXPECT_FALSE(store.isPresent(model));
    EXPECT_FALSE(store.fingerprint(model));

    writeFile(path("m.bin"), "abcd");
    EXPECT_FALSE(store.isPresent(model)) << "wrong size counts as missing";
    EXPECT_EQ(store.fingerprint(model)->size, 4);

    writeFile(path("m.bin"), abc);
    EXPECT_TRUE(store.isPresent(model));
    struct stat status {};
    ASSERT_EQ(::stat(path("m.bin").c_str(), &status), 0);
    const auto print = *store.fingerprint(model);
    EXPECT_EQ(print.size, 3);
    EXPECT_EQ(print.inode, status.st_ino);
    EXPECT_EQ(print.mtimeNs, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec);
    EXPECT_EQ(print.ctimeNs, status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec);

    // A link: the file it points to counts.
    writeFile(dir.path() / "elsewhere", "1234567");
    std::filesystem::create_symlink(dir.path() / "elsewhere", path("n.bin"));
    EXPECT_TRUE(store.isPresent(other));
    ASSERT_EQ(::stat((dir.path() / "elsewhere").c_str(), &status), 0);
    EXPECT_EQ(store.fingerprint(other)->inode, status.st_ino);
    std::filesystem::remove(dir.path() / "elsewhere");
    EXPECT_FALSE(store.fingerprint(other)) << "a dangling link has no fingerprint";
}

TEST_F(ModelStoreTest, AVerifiedFileIsStampedAndThenTrustedWithoutHashing) {
    store.folder();
    writeFile(path("m.bin"), abc);
    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"model m.bin sha256 verified in 0 ms"});
    EXPECT_EQ(stampOf("m.bin"), canonicalStamp(abcDigest));

    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
    EXPECT_EQ(hashLines(), 1) << "a trusted stamp means no hash and no log line";
}

TEST_F(ModelStoreTest, StampsThatAreNotExactlyCanonicalAreHashedAgainAndRewritten) {
    store.folder();
    writeFile(path("m.bin"), abc);
    const auto print = *store.fingerprint(model);
    const std::string good = ModelStamp::value(abcDigest, print);
    const auto numbers =
        " size=" + std::to_string(print.size) + " ino=" + std::to_string(print.inode) +
        " mtime=" + std::to_string(print.mtimeNs) + " ctime=" + std::to_string(print.ctimeNs);
    std::string upper = abcDigest;
    for (auto& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    const std::string bad[] = {
        "v2 " + upper + numbers,
        "v2  " + abcDigest + numbers,
        "v2 " + abcDigest + " size=+3" + numbers.substr(7),
        "v2 " + abcDigest + " size=03" + numbers.substr(7),
        "v1 " + abcDigest + numbers,
        "v2 " + abdDigest + numbers,
        "v2 " + abcDigest + numbers + " ",
    };
    ASSERT_EQ(bad[0].size(), good.size());
    for (const auto& stamp : bad) {
        prefs.storeStamps(nlohmann::json{{"m.bin", stamp}});
        logs.clear();
        EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok()) << stamp;
        EXPECT_EQ(hashLines(), 1) << stamp;
        EXPECT_EQ(stampOf("m.bin"), good) << stamp;
    }
}

TEST_F(ModelStoreTest, TouchingTheFileMeansHashingAndStampingAgainWithoutADownload) {
    store.folder();
    writeFile(path("m.bin"), abc);
    ASSERT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
    const auto first = stampOf("m.bin");

    std::filesystem::last_write_time(
        path("m.bin"), std::filesystem::last_write_time(path("m.bin")) + std::chrono::seconds(5));
    logs.clear();
    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
    EXPECT_EQ(hashLines(), 1);
    EXPECT_NE(stampOf("m.bin"), first);
    EXPECT_EQ(stampOf("m.bin"), canonicalStamp(abcDigest));
    EXPECT_TRUE(std::filesystem::exists(path("m.bin")));
}

TEST_F(ModelStoreTest, ARightSizedFileWithWrongContentIsMovedAsideForADownload) {
    store.folder();
    writeFile(path("m.bin"), abd);
    writeFile(path("m.bin.bad"), "an older rejected copy");
    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::redownload());
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"model m.bin sha256 mismatch (" + abdDigest +
                                                     "); renamed to m.bin.bad, downloading again"});
    EXPECT_FALSE(std::filesystem::exists(path("m.bin")));
    EXPECT_EQ(readFile(path("m.bin.bad")), abd);
    EXPECT_FALSE(store.isPresent(model));
    EXPECT_FALSE(stampOf("m.bin"));
}

TEST_F(ModelStoreTest, AFileThatCannotBeHashedFailsWithoutTouchingTheStamps) {
    std::filesystem::create_directories(path("m.bin"));
    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::failed("model m.bin unreadable"));
    EXPECT_EQ(prefs.writes(), 0);
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ModelStoreTest, AMismatchThatCannotBeMovedAsideFails) {
    // Its ".bad" name is longer than a file name may be, so the move fails.
    const WhisperModel longName{std::string(253, 'x'), "L", abcDigest, 3};
    store.folder();
    writeFile(path(longName.id), abd);
    EXPECT_EQ(store.verify(longName),
              ModelStore::VerifyResult::failed("model " + longName.id +
                                               " mismatch, rename to .bad failed"));
    EXPECT_TRUE(logs.contains("model " + longName.id + " sha256 mismatch (" + abdDigest +
                              "); rename to .bad failed"));
    EXPECT_EQ(readFile(path(longName.id)), abd);
}

TEST_F(ModelStoreTest, AFileChangedWhileHashedIsVerifiedButNotStamped) {
    store.folder();
    writeFile(path("m.bin"), abc);
    prefs.storeStamps(nlohmann::json{{"m.bin", "stale"}, {"elsewhere.bin", "kept"}});
    clock.hook = [&] {
        std::filesystem::last_write_time(
            path("m.bin"),
            std::filesystem::last_write_time(path("m.bin")) + std::chrono::seconds(1));
    };
    EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
    EXPECT_TRUE(logs.contains("model m.bin sha256 verified in 0 ms"));
    EXPECT_FALSE(stampOf("m.bin"));
    EXPECT_EQ(stampOf("elsewhere.bin"), "kept") << "entries of other models are left alone";
}

TEST_F(ModelStoreTest, AStampMapOfTheWrongTypeCountsAsEmpty) {
    store.folder();
    writeFile(path("m.bin"), abc);
    const auto print = *store.fingerprint(model);
    const nlohmann::json wrong[] = {
        "v2 map as a text",
        nlohmann::json::array({ModelStamp::value(abcDigest, print)}),
        nlohmann::json{{"m.bin", ModelStamp::value(abcDigest, print)}, {"n.bin", 42}},
        nlohmann::json{{"m.bin", nlohmann::json{{"stamp", ModelStamp::value(abcDigest, print)}}}},
        17,
    };
    for (const auto& stored : wrong) {
        prefs.storeStamps(stored);
        EXPECT_EQ(store.stamps(), nlohmann::json::object()) << stored.dump();
        logs.clear();
        EXPECT_EQ(store.verify(model), ModelStore::VerifyResult::ok());
        EXPECT_EQ(hashLines(), 1) << "a stamp inside a bad map is not trusted: " << stored.dump();
        EXPECT_EQ(*prefs.modelStamps(),
                  (nlohmann::json{{"m.bin", ModelStamp::value(abcDigest, print)}}))
            << "rewritten as a clean map";
    }
}

TEST_F(ModelStoreTest, RecordingAStampForAMissingFileRemovesItsEntry) {
    prefs.storeStamps(nlohmann::json{{"m.bin", "old"}, {"n.bin", "other"}});
    store.recordStamp(model, abcDigest, std::nullopt);
    EXPECT_EQ(*prefs.modelStamps(), (nlohmann::json{{"n.bin", "other"}}));
}

TEST_F(ModelStoreTest, AFolderThatCannotBeCreatedFailsCleanly) {
    writeFile(dir.path() / "plain-file", "x");
    FakeModelPreferences otherPrefs;
    ModelStore broken({{model}, "http://127.0.0.1:9/", dir.path() / "plain-file/models"},
                      otherPrefs, clock);
    EXPECT_FALSE(std::filesystem::exists(broken.folder()));
    EXPECT_FALSE(broken.isPresent(model));
    EXPECT_EQ(broken.verify(model), ModelStore::VerifyResult::failed("model m.bin unreadable"));
    EXPECT_TRUE(broken.quarantine(model)) << "nothing to move";
}

}  // namespace
