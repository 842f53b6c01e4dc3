// Dictation on the CPU when the Vulkan device is missing or fails: built once per driver set-up
// (TALVEX_VULKAN_SETUP), each in its own process, since ggml looks for devices once per process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Dictation/speech/SpeechDevices.h"
#include "Dictation/speech/Whisper.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SpeechClips.h"
#include "tests/support/TempDir.h"
#include "tests/support/VulkanDrivers.h"
#include "tests/support/WhisperTestModel.h"

#define TALVEX_VULKAN_NO_DRIVER 1
#define TALVEX_VULKAN_BROKEN_DRIVER 2
#define TALVEX_VULKAN_NO_ROOM 3

namespace {

constexpr const char* phrase = "Hello from the test model.";
constexpr SpeechThreads::Counts threads{2, 1};
const std::string cpuLine = "speech device: cpu, 2 threads (live preview 1)";

TEST(WhisperVulkanFallback, DictationRunsOnTheCpuAndTheLogSaysWhy) {
    TempDir dir;
    std::vector<std::string> expectedLog;
#if TALVEX_VULKAN_SETUP == TALVEX_VULKAN_NO_DRIVER
    // The loader is pointed at a driver list whose only file does not exist.
    VulkanDrivers::useOnly((dir.path() / "no_icd.json").string());
    expectedLog = {"speech runs on the cpu: no Vulkan device found", cpuLine};
#elif TALVEX_VULKAN_SETUP == TALVEX_VULKAN_BROKEN_DRIVER
    // A driver whose library is missing.
    VulkanDrivers::useOnly(VulkanDrivers::writeBrokenManifest(dir.path()).string());
    expectedLog = {"speech runs on the cpu: no Vulkan device found", cpuLine};
#elif TALVEX_VULKAN_SETUP == TALVEX_VULKAN_NO_ROOM
    // A device that starts but cannot hold the model: no allocation may exceed 4 KiB.
    const auto lavapipe = VulkanDrivers::lavapipe();
    ASSERT_FALSE(lavapipe.empty()) << "no lavapipe driver (mesa-vulkan-drivers)";
    VulkanDrivers::useOnly(lavapipe.string());
    ::setenv("GGML_VK_FORCE_MAX_ALLOCATION_SIZE", "4096", 1);
#else
#error "TALVEX_VULKAN_SETUP names no driver set-up"
#endif
    const auto modelPath = dir.path() / "english-speech.bin";
    WhisperTestModel::Options options;
    options.phrase = phrase;
    WhisperTestModel::write(modelPath, options);
    const std::vector<float> speech =
        SpeechClips::spoken("Please paste this sentence into the editor.", dir.path());

    LogCapture log;
    const SpeechDevices devices = SpeechDevices::detect({}, threads);
#if TALVEX_VULKAN_SETUP == TALVEX_VULKAN_NO_ROOM
    ASSERT_EQ(devices.found.size(), 1u);
    EXPECT_TRUE(devices.found.front().initialises);
    expectedLog = {
        "speech runs on the cpu: the model did not load on " + devices.found.front().name, cpuLine};
#else
    EXPECT_TRUE(devices.found.empty());
#endif
    const auto whisper = Whisper::load(modelPath, devices);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(log.lines(), expectedLog);

    const Whisper::Result r = whisper->transcribe(speech, "en", nullptr);
    EXPECT_EQ(r.text, phrase);
    EXPECT_FALSE(r.aborted);
    const Whisper::Result preview =
        whisper->transcribe(speech, "en", std::make_shared<AbortFlag>());
    EXPECT_EQ(preview.text, phrase);
}

}  // namespace
