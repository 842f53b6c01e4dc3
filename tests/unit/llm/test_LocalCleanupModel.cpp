#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/cleanup/OnDeviceServiceAdapter.h"
#include "Dictation/llm/LocalCleanupModel.h"
#include "Dictation/llm/LocalModelLoader.h"
#include "Dictation/speech/ModelStore.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupRunner.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/llama/LlamaTestModel.h"

namespace {

const std::string phrase = "Hello from the test model.";

// Holds the model's worker at one point until the test lets it go.
class Gate {
  public:
    void close() {
        std::lock_guard guard(mutex_);
        open_ = false;
    }
    // Called on the worker: notes that it arrived and waits for the gate to open.
    void pass() {
        std::unique_lock guard(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    }
    void open() {
        std::lock_guard guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void awaitArrival(int count) {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [&] { return arrivals_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int arrivals_ = 0;
};

WhisperModel entryFor(const std::filesystem::path& file, const std::string& id) {
    return {id, id, ModelStore::sha256Hex(file),
            static_cast<std::int64_t>(std::filesystem::file_size(file))};
}

struct Outcome {
    std::string text;
    std::optional<CleanupSkip> skip;
};

}  // namespace

class LocalCleanupModelTest : public ::testing::Test {
  protected:
    LocalCleanupModelTest() {
        LlamaTestModel::write(folder.path() / "phrase.gguf", {.phrase = phrase});
    }
    // Replies end on the queues (the runtime warms up again after each): let them finish while
    // the runtime is still there.
    ~LocalCleanupModelTest() override {
        firstToken.open();
        model->drain();
        background.drain();
        utility.drain();
    }

    LocalCleanupModel::Options options() {
        LocalCleanupModel::Options o;
        o.systemPrompt = std::string(Cleanup::systemPrompt);
        o.engine.threads = 1;  // the tests run beside others on few cores
        o.engine.onToken = [this](std::int64_t count) {
            tokens.store(count);
            if (count == 1) {
                firstToken.pass();
            }
        };
        return o;
    }

    // Cleans `raw` through the on-device provider under the runner's limit, as a dictation does.
    std::optional<Outcome> clean(const std::string& raw) {
        std::optional<Outcome> outcome;
        CleanupRunner::run(main, raw, std::make_shared<OnDeviceCleanup>(runtime), Cleanup::timeout,
                           [&](std::string text, std::string, std::optional<CleanupSkip> skip) {
                               outcome = Outcome{std::move(text), std::move(skip)};
                           });
        main.pumpUntil([&] { return outcome.has_value(); }, 60000);
        return outcome;
    }

    TempDir folder;
    LogCapture capture;
    Gate firstToken;
    std::atomic<std::int64_t> tokens{0};
    std::shared_ptr<LocalCleanupModel> model = std::make_shared<LocalCleanupModel>(options());
    ManualMainQueue main;
    SerialQueue background{"user-initiated"};
    SerialQueue utility{"utility"};
    OnDeviceRuntime runtime{model, background, utility, main.virtualClock()};
    OnDeviceServiceAdapter service{runtime};
};

// The model's state, as the controller sees it, from no file to a loaded model; the load runs
// on the model's worker.
TEST_F(LocalCleanupModelTest, StatesFromNoFileToReady) {
    EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);
    EXPECT_EQ(service.availability().text(),
              "On-device cleanup unavailable: the model is not downloaded");
    model->setDownloading(0.25);
    EXPECT_EQ(model->state(), LocalCleanupModel::State::downloading);
    EXPECT_DOUBLE_EQ(model->downloadFraction(), 0.25);
    EXPECT_EQ(service.availability().text(),
              "On-device cleanup unavailable: the model is downloading");

    Gate checking;
    checking.close();
    std::thread::id loader;
    model->load(
        folder.path() / "phrase.gguf",
        [&]() -> std::optional<std::string> {
            loader = std::this_thread::get_id();
            checking.pass();
            return std::nullopt;
        },
        nullptr);
    checking.awaitArrival(1);
    EXPECT_EQ(model->state(), LocalCleanupModel::State::loading);
    EXPECT_EQ(service.availability().text(), "On-device cleanup unavailable: the model is loading");
    EXPECT_EQ(model->contextSize(), std::nullopt);
    checking.open();
    model->drain();

    EXPECT_NE(loader, std::this_thread::get_id());
    EXPECT_EQ(model->state(), LocalCleanupModel::State::ready);
    EXPECT_EQ(service.availability(), OnDeviceAvailability::available);
    EXPECT_EQ(service.contextSize(), Cleanup::onDeviceContext);
    EXPECT_TRUE(capture.contains("local model phrase.gguf loaded"));

    model->setNotDownloaded();
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);
    EXPECT_EQ(model->contextSize(), std::nullopt);
}

// A dictation cleaned by the local model: the phrase model's reply passes the guards and is the
// text pasted; a reply that changes the words is refused and the raw words are pasted; the
// model keeps serving request after request.
TEST_F(LocalCleanupModelTest, DictationsCleanedByTheLocalModel) {
    model->load(folder.path() / "phrase.gguf", nullptr, nullptr);
    model->drain();
    ASSERT_EQ(model->state(), LocalCleanupModel::State::ready) << model->failure();
    struct Case {
        std::string raw;
        std::string pasted;
        std::optional<CleanupSkip> skip;
    };
    const Case cases[] = {
        {"um hello from the uh test model", phrase, std::nullopt},
        {"please send the quarterly report to Anna by Friday",
         "please send the quarterly report to Anna by Friday", CleanupSkip::rejected},
        {"hello hello from the test model", phrase, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto outcome = clean(c.raw);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->text, c.pasted);
        EXPECT_EQ(outcome->skip, c.skip);
    }
}

// A reply still being generated when the runner's 3 s run out: the raw words are pasted on time,
// the cancel reaches the decoding in progress (no token follows the one being made), and the
// model answers the next dictation.
TEST_F(LocalCleanupModelTest, CancelStopsTheGenerationAndTheRawWordsArePastedOnTime) {
    model->load(folder.path() / "phrase.gguf", nullptr, nullptr);
    model->drain();
    ASSERT_EQ(model->state(), LocalCleanupModel::State::ready) << model->failure();

    firstToken.close();
    std::optional<Outcome> outcome;
    const std::string raw = "hello from the test model";
    CleanupRunner::run(main, raw, std::make_shared<OnDeviceCleanup>(runtime), Cleanup::timeout,
                       [&](std::string text, std::string, std::optional<CleanupSkip> skip) {
                           outcome = Outcome{std::move(text), std::move(skip)};
                       });
    firstToken.awaitArrival(1);
    main.runUntilIdle();
    EXPECT_FALSE(outcome);
    main.advance(static_cast<std::int64_t>(Cleanup::timeout * 1000));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, raw);
    EXPECT_EQ(outcome->skip, CleanupSkip::timeout);

    firstToken.open();
    model->drain();
    EXPECT_EQ(tokens.load(), 1);
    EXPECT_TRUE(capture.contains("on-device cleanup failed: cancelled"));

    tokens.store(0);
    const auto next = clean("hello from the test model");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, phrase);
    EXPECT_EQ(tokens.load(), 5);
}

// Files the store hands over that are no usable model: a clear failure, nothing crashes, and the
// file goes to quarantine so that it is downloaded again; a missing file is "not downloaded".
TEST_F(LocalCleanupModelTest, FilesThatAreNoModelFailAndGoToQuarantine) {
    std::string good;
    {
        std::ifstream in(folder.path() / "phrase.gguf", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string name;
        std::string bytes;
        bool digestMatches;
        std::string failure;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), true, "the model file could not be loaded"},
        {"header only", good.substr(0, 64), true, "the model file could not be loaded"},
        {"not a model", std::string(4096, 'x'), true, "the model file could not be loaded"},
        {"digest differs", good, false, "the file did not match its digest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir models;
        FakeModelPreferences preferences;
        VirtualClock clock;
        const auto file = models.path() / "cleanup.gguf";
        {
            std::ofstream out(file, std::ios::binary);
            out << c.bytes;
        }
        CleanupModel entry{entryFor(file, "cleanup.gguf"), "models/"};
        if (!c.digestMatches) {
            entry.file.sha256 = std::string(64, '0');
        }
        LocalModelLoader loader({{entry}, "http://127.0.0.1:9/"}, models.path(), preferences, clock,
                                *model);
        const ModelStore& store = loader.store(entry);
        capture.clear();
        loader.choose(entry);
        model->drain();

        EXPECT_EQ(model->state(), LocalCleanupModel::State::failed);
        EXPECT_EQ(model->failure(), c.failure);
        EXPECT_EQ(service.availability().text(),
                  "On-device cleanup unavailable: the model could not be loaded: " + c.failure);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(std::filesystem::exists(store.badPath(entry.file)));
        if (c.digestMatches) {
            EXPECT_TRUE(capture.contains("llama.cpp: ")) << "llama.cpp's error reaches our log";
        }

        loader.choose(entry);
        EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);
        const auto outcome = clean("hello from the test model");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->text, "hello from the test model");
    }
}

// Choosing another model while one loads: the first load stops before it is used, the second
// model is the one that answers, and nothing reports a failure.
TEST_F(LocalCleanupModelTest, SwitchingModelsWhileOneLoads) {
    const std::string second = "Second model speaks.";
    LlamaTestModel::write(folder.path() / "second.gguf", {.phrase = second});
    Gate checking;
    checking.close();
    bool firstChecked = false;
    bool failed = false;
    model->load(
        folder.path() / "phrase.gguf",
        [&]() -> std::optional<std::string> {
            checking.pass();
            firstChecked = true;
            return std::nullopt;
        },
        [&](const std::string&) { failed = true; });
    checking.awaitArrival(1);
    model->load(folder.path() / "second.gguf", nullptr, [&](const std::string&) { failed = true; });
    EXPECT_EQ(model->state(), LocalCleanupModel::State::loading);
    checking.open();
    model->drain();

    EXPECT_TRUE(firstChecked);
    EXPECT_FALSE(failed);
    EXPECT_EQ(model->state(), LocalCleanupModel::State::ready);
    EXPECT_FALSE(capture.contains("local model phrase.gguf loaded"));
    EXPECT_TRUE(capture.contains("local model second.gguf loaded"));
    const auto outcome = clean("second model speaks");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, second);
}

// A model file larger than the free memory is refused with a clear reason before llama.cpp
// touches it; the file stays where it is (it is not broken), and a later load with room works.
TEST(LocalCleanupModel, ModelTooLargeForTheFreeMemoryIsRefused) {
    TempDir folder;
    const auto file = folder.path() / "phrase.gguf";
    LlamaTestModel::write(file, {.phrase = phrase});
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    std::atomic<std::int64_t> free{size};
    LocalCleanupModel::Options options;
    options.systemPrompt = std::string(Cleanup::systemPrompt);
    options.engine.threads = 1;
    options.freeMemory = [&]() -> std::optional<std::int64_t> { return free.load(); };
    options.memoryMargin = std::int64_t{300} << 20;
    LocalCleanupModel model(options);
    LogCapture capture;
    bool failed = false;

    model.load(file, nullptr, [&](const std::string&) { failed = true; });
    model.drain();
    EXPECT_EQ(model.state(), LocalCleanupModel::State::failed);
    EXPECT_EQ(model.failure(), "the model needs about " + std::to_string((size >> 20) + 300) +
                                   " MB of memory and 0 MB are free");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(capture.contains("llama.cpp: "));

    free.store(size + (std::int64_t{300} << 20));
    model.load(file, nullptr, [&](const std::string&) { failed = true; });
    model.drain();
    EXPECT_EQ(model.state(), LocalCleanupModel::State::ready) << model.failure();
    EXPECT_FALSE(failed);
}

// The memory this machine reports is a real, positive figure.
TEST(LocalCleanupModel, AvailableMemoryIsRead) {
    const auto free = availableMemory();
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
}
