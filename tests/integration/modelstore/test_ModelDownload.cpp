#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "Dictation/speech/ModelStore.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/TempDir.h"

namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& ch : s) {
        ch = static_cast<char>(random());
    }
    return s;
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one download reported: its fractions and how it ended.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> fractions;
    std::vector<std::optional<std::string>> endings;

    ModelStore::Progress progress() {
        return [this](double f) {
            std::lock_guard guard(mutex);
            fractions.push_back(f);
            changed.notify_all();
        };
    }
    ModelStore::Completion completion() {
        return [this](std::optional<std::string> error) {
            std::lock_guard guard(mutex);
            endings.push_back(std::move(error));
            changed.notify_all();
        };
    }
    // The error the download ended with (nothing: success); fails the test on a time-out.
    std::optional<std::string> wait() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return !endings.empty(); })) {
            ADD_FAILURE() << "the download never ended";
            return "time-out";
        }
        return endings.front();
    }
};

// A tmpfs mounted at a folder while it lives (needs the right to mount; ok() tells).
class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, const char* size) : at_(at) {
        std::filesystem::create_directories(at);
        ok_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (ok_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ok() const { return ok_; }

  private:
    std::filesystem::path at_;
    bool ok_ = false;
};

class ModelDownloadTest : public ::testing::Test {
  protected:
    static constexpr std::size_t size = 300'000;
    const std::string body = randomBytes(size, 1);

    void SetUp() override {
        writeFile(dir.path() / "body", body);
        model = {"m.bin", "M", ModelStore::sha256Hex(dir.path() / "body"),
                 static_cast<std::int64_t>(size)};
        store = makeStore(folder);
    }
    std::unique_ptr<ModelStore> makeStore(const std::filesystem::path& at) {
        return std::make_unique<ModelStore>(ModelStore::Config{{model}, server.url("/models/"), at},
                                            prefs, clock);
    }
    // Serves `response` for the model's URL.
    void serve(nlohmann::json response) { server.script("/models/m.bin", std::move(response)); }
    std::optional<std::string> download(Outcome& outcome) {
        store->download(model, outcome.progress(), outcome.completion());
        return outcome.wait();
    }
    // The names in the models folder.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }

    TempDir dir;
    const std::filesystem::path folder = dir.path() / "models";
    MockHttpServer server;
    FakeModelPreferences prefs;
    VirtualClock clock;
    LogCapture logs;
    WhisperModel model;
    std::unique_ptr<ModelStore> store;
};

TEST_F(ModelDownloadTest, TheRightFileIsVerifiedMovedInPlaceAndStamped) {
    serve({{"body_file", (dir.path() / "body").string()}});
    std::filesystem::create_directories(folder);
    writeFile(folder / "m.bin", "an old file of the wrong size");
    writeFile(folder / "m.bin.part", "left over from an earlier failure");
    Outcome outcome;
    EXPECT_EQ(download(outcome), std::nullopt);

    EXPECT_EQ(readFile(folder / "m.bin"), body);
    EXPECT_EQ(readFile(folder / "m.bin.bad"), "an old file of the wrong size");
    EXPECT_EQ(names(), (std::set<std::string>{"m.bin", "m.bin.bad"}));
    EXPECT_TRUE(store->isPresent(model));
    EXPECT_TRUE(logs.contains("model m.bin downloaded, sha256 verified"));
    EXPECT_EQ(server.requests().at(0)["path"], "/models/m.bin");

    ASSERT_FALSE(outcome.fractions.empty());
    EXPECT_DOUBLE_EQ(outcome.fractions.back(), 1.0);
    for (std::size_t i = 1; i < outcome.fractions.size(); ++i) {
        EXPECT_GT(outcome.fractions[i], outcome.fractions[i - 1]);
    }
    // The stamp written by the download lets the next load skip the hash.
    EXPECT_EQ(prefs.modelStamps()->at("m.bin"),
              ModelStamp::value(model.sha256, *store->fingerprint(model)));
    logs.clear();
    EXPECT_EQ(store->verify(model), ModelStore::VerifyResult::ok());
    EXPECT_FALSE(logs.contains("sha256"));
}

TEST_F(ModelDownloadTest, AFailedDownloadLeavesTheOldModelAloneAndNoFilesBehind) {
    std::string wrongBody = body;
    wrongBody[size / 2] ^= 1;
    writeFile(dir.path() / "wrong", wrongBody);
    const std::string wrongDigest = ModelStore::sha256Hex(dir.path() / "wrong");
    struct Case {
        nlohmann::json response;
        std::string error;
    };
    const Case cases[] = {
        {{{"body_file", (dir.path() / "wrong").string()}},
         "SHA-256 mismatch for m.bin: " + wrongDigest},
        {{{"status", 404}, {"body", "not found"}}, "HTTP 404"},
        {{{"status", 503}, {"body_file", (dir.path() / "body").string()}}, "HTTP 503"},
        {{{"body_file", (dir.path() / "body").string()}, {"truncate_after", size / 2}},
         "Transferred a partial file"},
    };
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        writeFile(folder / "m.bin", "the model in use");
        serve(c.response);
        Outcome outcome;
        EXPECT_EQ(download(outcome), c.error);
        EXPECT_EQ(readFile(folder / "m.bin"), "the model in use") << c.error;
        EXPECT_EQ(names(), std::set<std::string>{"m.bin"}) << c.error;
        EXPECT_FALSE(logs.contains("downloaded")) << c.error;
    }
}

TEST_F(ModelDownloadTest, ASlowBodyReportsProgressChunkByChunk) {
    serve({{"body_file", (dir.path() / "body").string()},
           {"chunk_bytes", 16384},
           {"chunk_delay_ms", 15}});
    Outcome outcome;
    EXPECT_EQ(download(outcome), std::nullopt);
    EXPECT_GE(outcome.fractions.size(), size / 16384);
    EXPECT_DOUBLE_EQ(outcome.fractions.back(), 1.0);
    EXPECT_EQ(readFile(folder / "m.bin"), body);
}

TEST_F(ModelDownloadTest, ProgressIsMeasuredAgainstTheCatalogueSizeAndNotClamped) {
    // The server's file is half again as long as the catalogue says (and has the right digest).
    model.size = static_cast<std::int64_t>(size * 2 / 3);
    store = makeStore(folder);
    serve({{"body_file", (dir.path() / "body").string()}});
    Outcome outcome;
    EXPECT_EQ(download(outcome), std::nullopt);
    EXPECT_DOUBLE_EQ(outcome.fractions.back(), 1.5);
    EXPECT_GT(std::count_if(outcome.fractions.begin(), outcome.fractions.end(),
                            [](double f) { return f > 1.0; }),
              0);
}

TEST_F(ModelDownloadTest, EachDownloadEndsExactlyOnce) {
    serve({{"body_file", (dir.path() / "body").string()}});
    Outcome first;
    Outcome second;
    store->download(model, first.progress(), first.completion());
    store->download(model, second.progress(), second.completion());
    first.wait();
    second.wait();
    store.reset();  // every transfer has finished
    EXPECT_EQ(first.endings.size(), 1u);
    EXPECT_EQ(second.endings.size(), 1u);
}

TEST_F(ModelDownloadTest, NoServerEndsWithTheLibrarysDescription) {
    const auto refused = std::make_unique<ModelStore>(
        ModelStore::Config{{model}, "http://127.0.0.1:1/", folder}, prefs, clock);
    Outcome outcome;
    refused->download(model, outcome.progress(), outcome.completion());
    EXPECT_EQ(outcome.wait(), "Couldn't connect to server");
    EXPECT_TRUE(names().empty());
}

TEST_F(ModelDownloadTest, AnUnwritableFolderFailsWithAClearError) {
    writeFile(dir.path() / "plain-file", "x");
    store = makeStore(dir.path() / "plain-file/models");
    serve({{"body_file", (dir.path() / "body").string()}});
    Outcome outcome;
    const auto error = download(outcome);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "cannot create a file in " + (dir.path() / "plain-file/models").string() +
                          ": Not a directory");
}

TEST_F(ModelDownloadTest, AFullDiskFailsTheDownloadCleanly) {
    const std::string big = randomBytes(2 * 1024 * 1024, 2);
    writeFile(dir.path() / "big", big);
    model = {"m.bin", "M", ModelStore::sha256Hex(dir.path() / "big"),
             static_cast<std::int64_t>(big.size())};
    serve({{"body_file", (dir.path() / "big").string()}});

    SmallDisk disk(folder, "size=1m");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    if (!disk.ok()) {
        // Without the right to mount, a file size limit makes the writes fail the same way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1024 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    store = makeStore(folder);
    writeFile(folder / "m.bin", "the model in use");
    Outcome outcome;
    const auto error = download(outcome);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, disk.ok() ? "cannot write the download: No space left on device"
                                : "cannot write the download: File too large");
    EXPECT_EQ(readFile(folder / "m.bin"), "the model in use");
    EXPECT_EQ(names(), std::set<std::string>{"m.bin"});
}

TEST_F(ModelDownloadTest, AnOldModelThatCannotBeMovedAsideKeepsThePartFile) {
    std::filesystem::create_directories(folder);
    writeFile(folder / "m.bin", "the model in use");
    // A mount point cannot be removed: the old model's quarantine fails.
    SmallDisk busy(folder / "m.bin.bad", "size=64k");
    if (!busy.ok()) {
        GTEST_SKIP() << "needs the right to mount a tmpfs";
    }
    serve({{"body_file", (dir.path() / "body").string()}});
    Outcome outcome;
    EXPECT_EQ(download(outcome), "could not move the old m.bin aside");
    EXPECT_EQ(readFile(folder / "m.bin"), "the model in use");
    EXPECT_EQ(readFile(folder / "m.bin.part"), body);
}

TEST_F(ModelDownloadTest, ClosingTheStoreCancelsADownloadInFlight) {
    serve({{"body_file", (dir.path() / "body").string()},
           {"chunk_bytes", 1024},
           {"chunk_delay_ms", 50}});
    Outcome outcome;
    store->download(model, outcome.progress(), outcome.completion());
    {
        std::unique_lock lock(outcome.mutex);
        outcome.changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return !outcome.fractions.empty(); });
    }
    store.reset();
    ASSERT_EQ(outcome.endings.size(), 1u);
    EXPECT_EQ(outcome.endings[0], "Operation was aborted by an application callback");
    EXPECT_TRUE(names().empty());
}

}  // namespace
