// A failed model download tried again, with the model loading on the real model store and the
// scripted server: picking the chosen model again in Settings and the menu's "Retry download"
// each download it again, resuming what the failed try left.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Dictation/app/StoreModelSource.h"
#include "Dictation/controller/ModelLoading.h"
#include "Dictation/speech/ModelStore.h"
#include "tests/support/FakeModelPreferences.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/StartupDoubles.h"

namespace {

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (auto& ch : s) {
        ch = static_cast<char>(random());
    }
    return s;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ModelRetryTest : public ::testing::Test, protected StartupDoubles {
  protected:
    static constexpr std::size_t size = 300'000;
    const std::string body = randomBytes(size, 7);
    const std::filesystem::path folder = dir.path() / "models";

    void SetUp() override {
        std::ofstream(dir.path() / "body", std::ios::binary) << body;
        model = {"m.bin", "M", ModelStore::sha256Hex(dir.path() / "body"),
                 static_cast<std::int64_t>(size)};
        onboarded();
        prefs->setString(PrefKey::cleanupEngine, "off");
        make(std::make_shared<FakeStartupWindows>());
        loader->add(folder / "m.bin", transcriber);
    }
    void TearDown() override {
        loading.reset();
        store.reset();  // its transfers have ended
        settle();
    }

    // The model loading of the controller on a store that downloads from `base` on the server.
    void loadFrom(const std::string& base) {
        loading.reset();
        store = std::make_unique<ModelStore>(ModelStore::Config{{model}, server.url(base), folder},
                                             modelPrefs, clock);
        loading = ModelLoading::create({app, std::make_shared<StoreModelSource>(*store), loader});
    }
    // Runs what the download posts until it has ended, then everything queued after it.
    void awaitDownload() {
        EXPECT_TRUE(main.pumpUntil(
            [this] { return app->status.get().kind != Status::Kind::downloadingModel; }, 30'000));
        settle();
    }

    WhisperModel model;
    MockHttpServer server;
    FakeModelPreferences modelPrefs;
    VirtualClock clock{std::chrono::system_clock::now()};
    std::unique_ptr<ModelStore> store;
    std::shared_ptr<ModelLoading> loading;
};

TEST_F(ModelRetryTest, PickingTheModelAgainOrTheRetryDownloadsItAgainAndResumes) {
    struct Way {
        std::string name;
        std::function<void(ModelLoading&)> retry;
    };
    const std::vector<Way> ways{
        {"picked-again", [](ModelLoading& l) { l.switchModel("m.bin"); }},
        {"retry", [](ModelLoading& l) { l.retryDownload(); }},
    };
    for (const Way& way : ways) {
        std::filesystem::remove_all(folder);
        const std::string base = "/" + way.name + "/";
        server.script(
            base + "m.bin",
            nlohmann::json::array(
                {{{"body_file", (dir.path() / "body").string()}, {"truncate_after", size / 2}},
                 {{"body_file", (dir.path() / "body").string()}, {"ranges", true}}}));
        loadFrom(base);
        loading->loadModel();
        awaitDownload();
        EXPECT_EQ(statusText(app->status.get()), "Model download failed") << way.name;
        EXPECT_TRUE(loading->downloadFailed()) << way.name;
        EXPECT_EQ(readFile(folder / "m.bin.part"), body.substr(0, size / 2)) << way.name;

        way.retry(*loading);
        EXPECT_EQ(statusText(app->status.get()), "Downloading model\u2026") << way.name;
        awaitDownload();
        // The model is loaded: the status is the controller's ready status (which names the
        // hotkeys this test does not start).
        EXPECT_EQ(statusText(app->status.get()), statusText(app->readyStatus())) << way.name;
        EXPECT_EQ(app->whisperModel, "m.bin") << way.name;
        EXPECT_EQ(readFile(folder / "m.bin"), body) << way.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "m.bin.part")) << way.name;
        std::vector<std::string> asked;
        for (const auto& request : server.requests()) {
            if (request["path"] == base + "m.bin") {
                asked.push_back(request["headers"].value("range", ""));
            }
        }
        EXPECT_EQ(asked, (std::vector<std::string>{"", "bytes=150000-"})) << way.name;
        EXPECT_TRUE(logs.contains("model download retried")) << way.name;
        logs.clear();
    }
}

}  // namespace
