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
#include <string>
#include <vector>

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

// Gives the file the modification time `when`.
void setChanged(const std::filesystem::path& path, std::chrono::system_clock::time_point when) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(when));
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
    // A store of the folder `at` that downloads from `base` on the server.
    std::unique_ptr<ModelStore> makeStore(const std::filesystem::path& at,
                                          const std::string& base = "/models/") {
        return std::make_unique<ModelStore>(ModelStore::Config{{model}, server.url(base), at},
                                            prefs, clock);
    }
    // Serves `responses` in turn at a path of their own (the server counts each path's turns),
    // and makes the store download from there.
    void serveInTurn(const std::string& base, const nlohmann::json& responses) {
        server.script(base + "m.bin", responses);
        store = makeStore(folder, base);
    }
    // Serves `response` for the model's URL.
    void serve(nlohmann::json response) { server.script("/models/m.bin", std::move(response)); }
    std::optional<std::string> download(Outcome& outcome) {
        store->download(model, outcome.progress(), outcome.completion());
        return outcome.wait();
    }
    // The Range header of each request, "" when it had none.
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) {
            out.push_back(request["headers"].value("range", ""));
        }
        return out;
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
    // Its wall clock starts at the real time: the age of a part file is measured against the
    // times the file system gives the files the test and the downloads write.
    VirtualClock clock{std::chrono::system_clock::now()};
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
    // The part file is asked to be resumed; this server sends the whole file, which replaces it.
    EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=33-"});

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

// A failed download leaves the model in use alone. What came of an interrupted body stays for
// the next try; a file with the wrong digest is set aside as the bad file; an answer without a
// body leaves nothing.
TEST_F(ModelDownloadTest, AFailedDownloadLeavesTheOldModelAlone) {
    std::string wrongBody = body;
    wrongBody[size / 2] ^= 1;
    writeFile(dir.path() / "wrong", wrongBody);
    const std::string wrongDigest = ModelStore::sha256Hex(dir.path() / "wrong");
    struct Case {
        nlohmann::json response;
        std::string error;
        std::string part;  // what the part file holds; empty: there is none
        std::string bad;   // the same for the bad file
    };
    const Case cases[] = {
        {{{"body_file", (dir.path() / "wrong").string()}},
         "SHA-256 mismatch for m.bin: " + wrongDigest,
         "",
         wrongBody},
        {{{"status", 404}, {"body", "not found"}}, "HTTP 404", "", ""},
        {{{"status", 503}, {"body_file", (dir.path() / "body").string()}}, "HTTP 503", "", ""},
        {{{"body_file", (dir.path() / "body").string()}, {"truncate_after", size / 2}},
         "Transferred a partial file",
         body.substr(0, size / 2),
         ""},
    };
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        std::filesystem::remove(folder / "m.bin.part");
        std::filesystem::remove(folder / "m.bin.bad");
        writeFile(folder / "m.bin", "the model in use");
        serve(c.response);
        Outcome outcome;
        EXPECT_EQ(download(outcome), c.error);
        EXPECT_EQ(readFile(folder / "m.bin"), "the model in use") << c.error;
        std::set<std::string> expected{"m.bin"};
        if (!c.part.empty()) {
            expected.insert("m.bin.part");
            EXPECT_EQ(readFile(folder / "m.bin.part"), c.part) << c.error;
        }
        if (!c.bad.empty()) {
            expected.insert("m.bin.bad");
            EXPECT_EQ(readFile(folder / "m.bin.bad"), c.bad) << c.error;
        }
        EXPECT_EQ(names(), expected) << c.error;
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

// A server that sends more than the catalogue size is cut off as soon as the bytes pass it,
// whether it announced its length or not, and its part file goes; progress never passed 1.
TEST_F(ModelDownloadTest, ABodyLongerThanTheCatalogueSizeIsCutOffAndRemoved) {
    const std::string big = body + randomBytes(size, 3);
    writeFile(dir.path() / "big", big);
    struct Case {
        std::string name;
        nlohmann::json response;
    };
    const std::vector<Case> cases{
        {"announced", {{"body_file", (dir.path() / "big").string()}}},
        {"not announced",
         {{"body_file", (dir.path() / "big").string()},
          {"no_length", true},
          {"chunk_bytes", 16384},
          {"chunk_delay_ms", 5}}},
    };
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        writeFile(folder / "m.bin", "the model in use");
        serve(c.response);
        Outcome outcome;
        EXPECT_EQ(download(outcome),
                  "the download is longer than the expected 300000 bytes; it was cut off")
            << c.name;
        EXPECT_EQ(names(), std::set<std::string>{"m.bin"}) << c.name;
        EXPECT_EQ(readFile(folder / "m.bin"), "the model in use") << c.name;
        for (double fraction : outcome.fractions) {
            EXPECT_LE(fraction, 1.0) << c.name;
        }
    }
}

// A part file left by an interrupted try is resumed where the server honours the range, and
// fetched anew where it answers with the whole file; either way the file is whole and right,
// and the part file is gone.
TEST_F(ModelDownloadTest, AnInterruptedDownloadResumesWhereTheServerAllows) {
    const nlohmann::json cut = {{"body_file", (dir.path() / "body").string()},
                                {"truncate_after", size / 3}};
    struct Case {
        std::string name;
        nlohmann::json second;
        double firstFraction;  // the second try's first progress
    };
    const std::vector<Case> cases{
        {"ranges-honoured",
         {{"body_file", (dir.path() / "body").string()}, {"ranges", true}},
         1.0 / 3.0},
        {"ranges-ignored", {{"body_file", (dir.path() / "body").string()}}, 0.0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        serveInTurn("/" + c.name + "/", nlohmann::json::array({cut, c.second}));
        const std::size_t before = server.requests().size();
        Outcome first;
        EXPECT_EQ(download(first), "Transferred a partial file") << c.name;
        EXPECT_EQ(readFile(folder / "m.bin.part"), body.substr(0, size / 3)) << c.name;

        Outcome second;
        EXPECT_EQ(download(second), std::nullopt) << c.name;
        EXPECT_EQ(readFile(folder / "m.bin"), body) << c.name;
        EXPECT_EQ(names(), std::set<std::string>{"m.bin"}) << c.name;
        const auto asked = ranges();
        ASSERT_EQ(asked.size(), before + 2) << c.name;
        EXPECT_EQ(asked[before], "") << c.name;
        EXPECT_EQ(asked[before + 1], "bytes=" + std::to_string(size / 3) + "-") << c.name;
        EXPECT_TRUE(
            logs.contains("model m.bin download resumes at byte " + std::to_string(size / 3)))
            << c.name;
        ASSERT_FALSE(second.fractions.empty()) << c.name;
        EXPECT_GE(second.fractions.front(), c.firstFraction) << c.name;
        EXPECT_LT(second.fractions.front(), c.firstFraction + 0.25) << c.name;
        EXPECT_DOUBLE_EQ(second.fractions.back(), 1.0) << c.name;
        logs.clear();
    }
}

// A part file that cannot lead to the right file is dropped so that the next try starts from
// the first byte: one the server cannot continue, one whose resumed whole has the wrong digest
// (set aside as the bad file), and one too old to trust (not even asked to be resumed). A busy
// server leaves it for later.
TEST_F(ModelDownloadTest, APartFileThatCannotBeResumedIsDropped) {
    const std::string wrongStart = randomBytes(size / 2, 4);
    const auto assembled = wrongStart + body.substr(size / 2);
    writeFile(dir.path() / "assembled", assembled);
    const std::string assembledDigest = ModelStore::sha256Hex(dir.path() / "assembled");
    const nlohmann::json whole = {{"body_file", (dir.path() / "body").string()}, {"ranges", true}};
    struct Case {
        std::string name;
        nlohmann::json answer;
        std::int64_t ageHours;  // of the part file
        std::string asked;      // the first request's Range header
        std::string error;      // of the first try
        std::string part;       // what the part file holds after it; empty: none
        std::string bad;
    };
    const std::vector<Case> cases{
        {"another-range",
         {{"status", 206},
          {"headers", {{"Content-Range", "bytes 0-299999/300000"}}},
          {"body_file", (dir.path() / "body").string()}},
         1,
         "bytes=150000-",
         "the server sent the range \"bytes 0-299999/300000\" for a request from byte 150000",
         "",
         ""},
        {"not-satisfiable",
         {{"status", 416}, {"headers", {{"Content-Range", "bytes */300000"}}}},
         1,
         "bytes=150000-",
         "HTTP 416",
         "",
         ""},
        {"wrong-digest", whole, 1, "bytes=150000-",
         "SHA-256 mismatch for m.bin: " + assembledDigest, "", assembled},
        {"busy", {{"status", 503}}, 1, "bytes=150000-", "HTTP 503", wrongStart, ""},
        {"too-old", whole, 25, "", "", "", ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        writeFile(folder / "m.bin.part", wrongStart);
        const auto changed = clock.wallNow() - std::chrono::hours(c.ageHours);
        setChanged(folder / "m.bin.part", changed);
        serveInTurn("/" + c.name + "/", nlohmann::json::array({c.answer, whole}));
        const std::size_t before = server.requests().size();

        Outcome first;
        const auto error = download(first);
        EXPECT_EQ(error.value_or(""), c.error) << c.name;
        std::set<std::string> expected;
        if (!c.part.empty()) {
            expected.insert("m.bin.part");
            EXPECT_EQ(readFile(folder / "m.bin.part"), c.part) << c.name;
        }
        if (!c.bad.empty()) {
            expected.insert("m.bin.bad");
            EXPECT_EQ(readFile(folder / "m.bin.bad"), c.bad) << c.name;
        }
        if (!error) {
            expected.insert("m.bin");
        }
        EXPECT_EQ(names(), expected) << c.name;
        if (error && c.part.empty()) {
            // The next try asks for the whole file.
            Outcome second;
            EXPECT_EQ(download(second), std::nullopt) << c.name;
            EXPECT_EQ(readFile(folder / "m.bin"), body) << c.name;
            ASSERT_EQ(ranges().size(), before + 2) << c.name;
            EXPECT_EQ(ranges()[before + 1], "") << c.name;
        }
        EXPECT_EQ(ranges().at(before), c.asked) << c.name;
        if (!error) {
            EXPECT_EQ(readFile(folder / "m.bin"), body) << c.name;
        }
    }
}

// At start the partial files of earlier runs that are too old to resume go, and so do the
// temporary files of older downloads; everything else stays.
TEST_F(ModelDownloadTest, LeftoversOfEarlierRunsAreRemovedAtStart) {
    std::filesystem::create_directories(folder);
    const auto age = [&](const std::string& name, std::chrono::hours hours) {
        writeFile(folder / name, name);
        setChanged(folder / name, clock.wallNow() - hours);
    };
    age("old.bin.part", std::chrono::hours(48));
    age("recent.bin.part", std::chrono::hours(2));
    age(".download-Ab12Cd", std::chrono::hours(0));
    age("m.bin", std::chrono::hours(48));
    age("m.bin.bad", std::chrono::hours(48));
    age("notes.txt", std::chrono::hours(48));
    std::filesystem::create_directories(folder / "folder.part");
    store->removeLeftovers();
    store.reset();  // its transfer thread has finished
    EXPECT_EQ(names(), (std::set<std::string>{"recent.bin.part", "m.bin", "m.bin.bad", "notes.txt",
                                              "folder.part"}));
    EXPECT_TRUE(logs.contains("removed the leftover download old.bin.part"));
    EXPECT_TRUE(logs.contains("removed the leftover download .download-Ab12Cd"));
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

// Closing the store cancels a download in flight; what came stays, and a store of the next run
// resumes it.
TEST_F(ModelDownloadTest, ClosingTheStoreCancelsADownloadInFlightAndTheNextRunResumesIt) {
    serve({{"body_file", (dir.path() / "body").string()},
           {"chunk_bytes", 1024},
           {"chunk_delay_ms", 50},
           {"ranges", true}});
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
    EXPECT_EQ(names(), std::set<std::string>{"m.bin.part"});
    const std::string kept = readFile(folder / "m.bin.part");
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), size);
    EXPECT_EQ(kept, body.substr(0, kept.size()));
    EXPECT_DOUBLE_EQ(outcome.fractions.back(), double(kept.size()) / double(size));

    serve({{"body_file", (dir.path() / "body").string()}, {"ranges", true}});
    store = makeStore(folder);
    store->removeLeftovers();  // a recent part file is not a leftover
    Outcome next;
    EXPECT_EQ(download(next), std::nullopt);
    EXPECT_EQ(readFile(folder / "m.bin"), body);
    EXPECT_EQ(ranges().back(), "bytes=" + std::to_string(kept.size()) + "-");
}

}  // namespace
