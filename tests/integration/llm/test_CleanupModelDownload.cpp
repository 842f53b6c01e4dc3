#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/llm/LocalModelLoader.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupRunner.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/llama/LlamaTestModel.h"

namespace {

const std::string phrase = "Hello from the test model->";

}  // namespace

// A cleanup model from its repository (a local HTTP server here) to a cleaned dictation: the
// model is "not downloaded", then downloading with its progress, then loaded from the verified
// file; a download that fails leaves it "not downloaded".
class CleanupModelDownloadTest : public ::testing::Test {
  protected:
    CleanupModelDownloadTest() {
        LlamaTestModel::write(dir.path() / "served.gguf", {.phrase = phrase});
        entry = {
            {"cleanup.gguf", "Cleanup", ModelStore::sha256Hex(dir.path() / "served.gguf"),
             static_cast<std::int64_t>(std::filesystem::file_size(dir.path() / "served.gguf"))},
            "owner/repo/resolve/main/"};
    }
    ~CleanupModelDownloadTest() override { model->drain(); }

    std::optional<std::string> download() {
        std::promise<std::optional<std::string>> ended;
        loader.download(
            entry, [&](std::optional<std::string> error) { ended.set_value(std::move(error)); });
        auto future = ended.get_future();
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the download never ended";
            return "time-out";
        }
        return future.get();
    }

    TempDir dir;
    MockHttpServer server;
    LogCapture capture;
    FakeModelPreferences preferences;
    // Its wall clock starts at the real time, which a part file's age is measured against.
    VirtualClock clock{std::chrono::system_clock::now()};
    CleanupModel entry;
    std::shared_ptr<LocalCleanupModel> model = std::make_shared<LocalCleanupModel>(
        LocalCleanupModel::Options{std::string(Cleanup::systemPrompt), {.threads = 1}});
    LocalModelLoader loader{
        {{}, server.base() + "/"}, dir.path() / "models", preferences, clock, *model};
};

TEST_F(CleanupModelDownloadTest, DownloadedModelIsVerifiedLoadedAndCleans) {
    server.script("/owner/repo/resolve/main/cleanup.gguf",
                  {{"body_file", (dir.path() / "served.gguf").string()}});
    loader.choose(entry);
    EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);

    EXPECT_EQ(download(), std::nullopt);
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::ready) << model->failure();
    EXPECT_DOUBLE_EQ(model->downloadFraction(), 1.0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "models" / "cleanup.gguf"));
    EXPECT_EQ(server.requests().at(0)["path"], "/owner/repo/resolve/main/cleanup.gguf");
    EXPECT_TRUE(capture.contains("local model cleanup.gguf loaded"));

    // Cleaned end to end through the on-device provider and the runner's guards.
    ManualMainQueue main;
    SerialQueue background{"user-initiated"};
    SerialQueue utility{"utility"};
    OnDeviceRuntime runtime{model, background, utility, main.virtualClock()};
    std::optional<std::string> pasted;
    CleanupRunner::run(main, "hello from the test model",
                       std::make_shared<OnDeviceCleanup>(runtime), Cleanup::timeout,
                       [&](std::string text, std::string, std::optional<CleanupSkip> skip) {
                           EXPECT_EQ(skip, std::nullopt);
                           pasted = std::move(text);
                       });
    ASSERT_TRUE(main.pumpUntil([&] { return pasted.has_value(); }, 60000));
    EXPECT_EQ(pasted, phrase);
    model->drain();
    background.drain();
    utility.drain();

    // Chosen again later (the next start): the stamp vouches for the file, no new download.
    loader.choose(entry);
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::ready);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(CleanupModelDownloadTest, FailedDownloadLeavesTheModelNotDownloaded) {
    server.script("/owner/repo/resolve/main/cleanup.gguf", {{"status", 503}});
    EXPECT_NE(download(), std::nullopt);
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "cleanup.gguf"));
}

// The cleanup models share the speech models' downloader: a download cut off midway leaves its
// part file, and the next press of "Download" resumes it with a range request.
TEST_F(CleanupModelDownloadTest, AnInterruptedDownloadResumesOnTheNextTry) {
    const auto size = std::filesystem::file_size(dir.path() / "served.gguf");
    const std::string served = (dir.path() / "served.gguf").string();
    server.script("/owner/repo/resolve/main/cleanup.gguf",
                  nlohmann::json::array({{{"body_file", served}, {"truncate_after", size / 2}},
                                         {{"body_file", served}, {"ranges", true}}}));
    EXPECT_EQ(download(), "Transferred a partial file");
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::notDownloaded);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "models" / "cleanup.gguf.part"), size / 2);

    EXPECT_EQ(download(), std::nullopt);
    model->drain();
    EXPECT_EQ(model->state(), LocalCleanupModel::State::ready) << model->failure();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "models" / "cleanup.gguf.part"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0]["headers"].value("range", ""), "");
    EXPECT_EQ(requests[1]["headers"].value("range", ""), "bytes=" + std::to_string(size / 2) + "-");
}
