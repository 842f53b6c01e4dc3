#include <gtest/gtest.h>

#include "DictationKit/SpeechDeviceChoice.h"

namespace {

using SpeechDeviceChoice::Choice;
using SpeechDeviceChoice::Found;
using SpeechDeviceChoice::Load;
using SpeechDeviceChoice::Override;

const Found radeon{"AMD Radeon RX 6600", true};
const Found intel{"Intel(R) UHD Graphics 620", true};
const Found broken{"NVIDIA GeForce GTX 1060", false};

Choice gpu(int index, const Found& device) {
    return {index, device.name, ""};
}

Choice cpu(const std::string& why) {
    return {std::nullopt, "", why};
}

TEST(SpeechDeviceChoice, TheFirstDeviceThatWorksUnlessTheUserOrTheDevicesSayCpu) {
    const struct {
        const char* name;
        std::vector<Found> found;
        Override override;
        Load load;
        Choice expected;
    } cases[] = {
        {"one device", {radeon}, {}, Load::notTried, gpu(0, radeon)},
        {"the first of two", {radeon, intel}, {}, Load::notTried, gpu(0, radeon)},
        {"loaded", {radeon, intel}, {}, Load::loaded, gpu(0, radeon)},
        {"the first that initialises", {broken, intel}, {}, Load::notTried, gpu(1, intel)},
        {"none", {}, {}, Load::notTried, cpu("no Vulkan device found")},
        {"none initialises",
         {broken},
         {},
         Load::notTried,
         cpu("no Vulkan device initialised (NVIDIA GeForce GTX 1060)")},
        {"none of two initialises",
         {broken, {"llvmpipe", false}},
         {},
         Load::notTried,
         cpu("no Vulkan device initialised (NVIDIA GeForce GTX 1060, llvmpipe)")},
        {"the model failed to load",
         {broken, intel},
         {},
         Load::failed,
         cpu("the model did not load on Intel(R) UHD Graphics 620")},
        // The user's say.
        {"environment cpu",
         {radeon},
         {"cpu", std::nullopt},
         Load::notTried,
         cpu("TALVEX_SPEECH_DEVICE is cpu")},
        {"environment CPU",
         {radeon},
         {"CPU", std::nullopt},
         Load::notTried,
         cpu("TALVEX_SPEECH_DEVICE is CPU")},
        {"preference cpu",
         {radeon},
         {std::nullopt, "cpu"},
         Load::notTried,
         cpu("the speechDevice preference is cpu")},
        {"environment before preference",
         {radeon},
         {"cpu", "auto"},
         Load::notTried,
         cpu("TALVEX_SPEECH_DEVICE is cpu")},
        {"environment auto over preference cpu",
         {radeon},
         {"auto", "cpu"},
         Load::notTried,
         gpu(0, radeon)},
        {"empty environment leaves the preference",
         {radeon},
         {"", "cpu"},
         Load::notTried,
         cpu("the speechDevice preference is cpu")},
        {"other values choose automatically",
         {radeon},
         {"vulkan", "gpu"},
         Load::notTried,
         gpu(0, radeon)},
        {"not a cpu", {radeon}, {std::nullopt, "cpus"}, Load::notTried, gpu(0, radeon)},
        {"the user's cpu also without devices",
         {},
         {std::nullopt, "cpu"},
         Load::notTried,
         cpu("the speechDevice preference is cpu")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeechDeviceChoice::chosen(c.found, c.override, c.load), c.expected) << c.name;
    }
}

// The user's CPU keeps the devices from being probed at all.
TEST(SpeechDeviceChoice, TheUsersSayAsksForTheCpuOnlyWithCpu) {
    const struct {
        Override override;
        bool cpu;
    } cases[] = {
        {{}, false},
        {{"cpu", std::nullopt}, true},
        {{"Cpu", "auto"}, true},
        {{std::nullopt, "cpu"}, true},
        {{"", "cpu"}, true},
        {{"auto", "cpu"}, false},
        {{"vulkan", std::nullopt}, false},
        {{std::nullopt, ""}, false},
        {{" cpu", "gpu"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeechDeviceChoice::cpuRequested(c.override), c.cpu)
            << c.override.environment.value_or("(unset)") << " / "
            << c.override.preference.value_or("(unset)");
    }
}

TEST(SpeechDeviceChoice, LogLinesNameTheDeviceOrTheThreadsAndWhyTheCpu) {
    const SpeechThreads::Counts threads{2, 1};
    EXPECT_EQ(SpeechDeviceChoice::deviceLine(gpu(1, intel), threads),
              "speech device: Intel(R) UHD Graphics 620 (vulkan)");
    EXPECT_EQ(SpeechDeviceChoice::reasonLine(gpu(1, intel)), std::nullopt);

    const Choice none = cpu("no Vulkan device found");
    EXPECT_EQ(SpeechDeviceChoice::deviceLine(none, threads),
              "speech device: cpu, 2 threads (live preview 1)");
    EXPECT_EQ(SpeechDeviceChoice::deviceLine(none, {4, 2}),
              "speech device: cpu, 4 threads (live preview 2)");
    EXPECT_EQ(SpeechDeviceChoice::reasonLine(none),
              "speech runs on the cpu: no Vulkan device found");
}

}  // namespace
