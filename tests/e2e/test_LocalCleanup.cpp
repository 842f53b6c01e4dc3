// On-device cleanup with the real application: the user picks On-device in the settings window,
// downloads its model there (from the local HTTP server), and the next dictation is cleaned by
// that model on this machine, with no request to a cloud provider.
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "DictationKit/Cleanup.h"
#include "tests/e2e/E2ETest.h"
#include "tests/support/TestWindow.h"
#include "tests/support/llama/LlamaTestModel.h"

namespace {

const std::string raw = "Hello from the test model.";
const std::string cleaned = "Hello, from the test model!";
const std::string modelFile = "cleanup-test.gguf";
const std::string modelFolder = "owner/cleanup-test/resolve/main/";
// Presses of Tab from the settings window's first control (focused when it opens) to its cleanup
// engine picker, through the General and Write mode controls.
constexpr int enginePickerTabs = 8;

class LocalCleanup : public E2ETest {
  protected:
    // Serves a phrase model that answers `cleaned` as the only entry of the cleanup catalogue.
    void serveCleanupModel(TalvexSession& s) {
        const auto model = s.dir() / "served" / modelFile;
        LlamaTestModel::write(model, {.phrase = cleaned});
        const auto sum = s.dir() / "cleanup-sum.txt";
        Process::run({"sha256sum", model.string()}, {}, sum.string());
        const nlohmann::json catalogue = nlohmann::json::array(
            {{{"id", modelFile},
              {"name", "Cleanup Test"},
              {"sha256", TalvexSession::read(sum).substr(0, 64)},
              {"size", static_cast<std::int64_t>(std::filesystem::file_size(model))},
              {"folder", modelFolder}}});
        std::ofstream(s.dir() / "cleanup-catalog.json") << catalogue.dump();
        s.http().script("/" + modelFolder + modelFile, {{"body_file", model.string()}});
        s.setEnv("TALVEX_CLEANUP_MODEL_BASE_URL", s.http().base() + "/");
        s.setEnv("TALVEX_CLEANUP_MODEL_CATALOG", (s.dir() / "cleanup-catalog.json").string());
    }
};

TEST_F(LocalCleanup, OnDeviceChosenAndItsModelDownloadedInSettingsCleansTheNextDictation) {
    ASSERT_EQ(::Cleanup::check(raw, cleaned).first, cleaned) << "the guards must pass the reply";

    TalvexSession::Options options;
    options.preferences = TalvexSession::seeded();
    options.preferences["onDeviceNoticeShown"] = true;
    options.launch = false;
    auto& s = start(options);
    serveCleanupModel(s);
    s.launch();
    ASSERT_TRUE(s.waitUntilReady()) << "talvex did not get ready";

    ASSERT_TRUE(s.openSettings().has_value()) << "the settings window did not open";

    // From "Off (raw)" one entry up is "On-device"; its model row then follows the engine
    // picker: the model picker, then the Download button.
    std::vector<std::string> keys{"key", "--delay", "100"};
    for (int i = 0; i < enginePickerTabs; ++i) {
        keys.push_back("Tab");
    }
    keys.push_back("Up");
    s.xdotool(keys);
    ASSERT_TRUE(TalvexSession::waitUntil(
        [&] { return s.preferences().value("cleanupEngine", "") == "ondevice"; }, 10000))
        << s.preferences().dump();
    s.xdotool({"key", "--delay", "100", "Tab", "Tab", "space"});
    ASSERT_TRUE(s.waitForLog("local model " + modelFile + " loaded", 120000))
        << "the model was not downloaded and loaded";
    EXPECT_EQ(s.http().requests().back().value("path", ""), "/" + modelFolder + modelFile);

    TestWindow window(s.x(), "Notes");
    ASSERT_TRUE(window.activate());
    s.dictate();
    EXPECT_EQ(window.waitForText([](const std::string& t) { return !t.empty(); }), cleaned);
    EXPECT_TRUE(s.waitForLog("provider=ondevice cleanup ok took="));
    for (const auto& request : s.http().requests()) {
        EXPECT_EQ(request.value("path", "").rfind("/v1/", 0), std::string::npos)
            << "a request left for a cloud provider: " << request.dump();
    }
    EXPECT_EQ(s.quit(), 0);
}

}  // namespace
