// The local cleanup model on ggml's Vulkan backend, on Mesa's software device (lavapipe) only:
// the generated phrase model replies its phrase there, and a random model decodes there.
// Lavapipe runs on the CPU; nothing here is about speed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Dictation/llm/LlamaEngine.h"
#include "Dictation/speech/SpeechDevices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VulkanDrivers.h"
#include "tests/support/llama/LlamaTestModel.h"

namespace {

const std::string systemPrompt = "Clean up the transcript. Reply with the cleaned text only.";

class LlamaOnVulkanTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto lavapipe = VulkanDrivers::lavapipe();
        ASSERT_FALSE(lavapipe.empty()) << "no lavapipe driver (mesa-vulkan-drivers)";
        VulkanDrivers::useOnly(lavapipe.string());
        device_ = SpeechDevices::detect({}, {1, 1}).choice();
    }

    std::unique_ptr<LlamaEngine> load(const std::filesystem::path& file, std::optional<int> gpu) {
        const std::function<bool()> keepLoading = [] { return true; };
        std::string error;
        auto engine =
            LlamaEngine::load(file, systemPrompt, {.threads = 1, .gpu = gpu}, keepLoading, error);
        EXPECT_NE(engine, nullptr) << error;
        return engine;
    }

    static inline SpeechDeviceChoice::Choice device_;
    TempDir dir;
};

TEST_F(LlamaOnVulkanTest, ThePhraseModelRepliesItsPhraseOnTheDevice) {
    ASSERT_TRUE(device_.gpu) << "lavapipe was not chosen: " << device_.why;
    const auto file = dir.path() / "phrase.gguf";
    LlamaTestModel::write(file, {.phrase = "Hello from the test model."});
    LogCapture logs;
    const auto engine = load(file, device_.gpu);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->device(), device_.name);
    EXPECT_TRUE(logs.contains("cleanup model device: " + device_.name + " (vulkan)"));
    for (const std::string user : {"um so we meet tomorrow", "", "another one"}) {
        const LlamaEngine::Reply reply = engine->reply(systemPrompt, user, 64, nullptr);
        ASSERT_TRUE(reply.text) << reply.error;
        EXPECT_EQ(*reply.text, "Hello from the test model.");
    }
}

// A random model (every layer's arithmetic on the device) decodes there what it decodes on the
// CPU.
TEST_F(LlamaOnVulkanTest, ARandomModelDecodesOnTheDeviceWhatItDecodesOnTheCpu) {
    ASSERT_TRUE(device_.gpu) << "lavapipe was not chosen: " << device_.why;
    const auto file = dir.path() / "random.gguf";
    LlamaTestModel::write(file, {.random = true, .seed = 7});
    const auto onCpu = load(file, std::nullopt);
    const auto onDevice = load(file, device_.gpu);
    ASSERT_TRUE(onCpu && onDevice);
    EXPECT_EQ(onCpu->device(), "");
    EXPECT_EQ(onDevice->device(), device_.name);
    const LlamaEngine::Reply cpu = onCpu->reply(systemPrompt, "hello there", 8, nullptr);
    const LlamaEngine::Reply gpu = onDevice->reply(systemPrompt, "hello there", 8, nullptr);
    ASSERT_TRUE(cpu.text && gpu.text) << cpu.error << gpu.error;
    EXPECT_GT(cpu.tokens, 0);
    EXPECT_EQ(gpu.tokens, cpu.tokens);
    EXPECT_EQ(*gpu.text, *cpu.text);
}

// A device the machine does not have: the model runs on the CPU.
TEST_F(LlamaOnVulkanTest, ADeviceThatIsNotThereLeavesTheModelOnTheCpu) {
    const auto file = dir.path() / "phrase.gguf";
    LlamaTestModel::write(file, {.phrase = "Ok"});
    LogCapture logs;
    const auto engine = load(file, 7);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->device(), "");
    EXPECT_TRUE(logs.contains("cleanup model device: cpu, 1 threads"));
    const LlamaEngine::Reply reply = engine->reply(systemPrompt, "hm", 16, nullptr);
    ASSERT_TRUE(reply.text) << reply.error;
    EXPECT_EQ(*reply.text, "Ok");
}

}  // namespace
