#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/SpeechThreads.h"

// Which device the speech models run on: the first GPU (Vulkan) device that works, else the CPU.
// A device that is missing, fails to start or cannot hold the model never stops dictation: the
// CPU takes over and the log says why.
namespace SpeechDeviceChoice {

// The environment variable and the preference whose value "cpu" keeps the models on the CPU.
inline constexpr std::string_view environmentVariable = "TALVEX_SPEECH_DEVICE";
inline constexpr std::string_view preferenceKey = "speechDevice";
inline constexpr std::string_view cpuValue = "cpu";

// One GPU device of the backend, in the backend's order, and whether it initialised.
struct Found {
    std::string name;
    bool initialises = true;
};

// The user's say: the environment variable's value and the stored preference, each when set.
// The variable, when set and not empty, decides alone; only "cpu" (any case) asks for the CPU.
struct Override {
    std::optional<std::string> environment;
    std::optional<std::string> preference;
};

// Whether the user's say keeps the models on the CPU.
bool cpuRequested(const Override& override);

// How loading the model on the chosen GPU device went.
enum class Load { notTried, loaded, failed };

struct Choice {
    // The index among the GPU devices (whisper.cpp's `gpu_device`); none: the CPU.
    std::optional<int> gpu;
    // The GPU device's name; empty on the CPU.
    std::string name;
    // Why the CPU runs the models when a GPU device could have; empty otherwise.
    std::string why;

    bool operator==(const Choice&) const = default;
};

// The CPU when the user asked for it, when no device initialises or when the model failed to
// load on the chosen one; else the first device that initialises.
Choice chosen(const std::vector<Found>& found, const Override& override,
              Load load = Load::notTried);

// "speech device: <name> (vulkan)", or the CPU's line with its thread counts
// ("speech device: cpu, 2 threads (live preview 1)").
std::string deviceLine(const Choice& choice, const SpeechThreads::Counts& threads);

// Why the CPU runs the models ("speech runs on the cpu: no Vulkan device found"); nothing when
// a GPU device runs them.
std::optional<std::string> reasonLine(const Choice& choice);

}  // namespace SpeechDeviceChoice
