#include "DictationKit/SpeechDeviceChoice.h"

#include <algorithm>
#include <cctype>

namespace SpeechDeviceChoice {

namespace {

bool isCpu(const std::string& value) {
    return std::ranges::equal(value, cpuValue, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Why the user's say keeps the models on the CPU; nothing when it leaves the choice open.
std::optional<std::string> requestedCpu(const Override& override) {
    if (override.environment && !override.environment->empty()) {
        if (isCpu(*override.environment)) {
            return std::string(environmentVariable) + " is " + *override.environment;
        }
        return std::nullopt;
    }
    if (override.preference && isCpu(*override.preference)) {
        return "the " + std::string(preferenceKey) + " preference is " + *override.preference;
    }
    return std::nullopt;
}

Choice cpu(std::string why) {
    return {std::nullopt, "", std::move(why)};
}

}  // namespace

bool cpuRequested(const Override& override) {
    return requestedCpu(override).has_value();
}

Choice chosen(const std::vector<Found>& found, const Override& override, Load load) {
    if (auto why = requestedCpu(override)) {
        return cpu(std::move(*why));
    }
    if (found.empty()) {
        return cpu("no Vulkan device found");
    }
    const auto works = std::ranges::find_if(found, &Found::initialises);
    if (works == found.end()) {
        std::string names;
        for (const Found& device : found) {
            names += (names.empty() ? "" : ", ") + device.name;
        }
        return cpu("no Vulkan device initialised (" + names + ")");
    }
    if (load == Load::failed) {
        return cpu("the model did not load on " + works->name);
    }
    return {static_cast<int>(works - found.begin()), works->name, ""};
}

std::string deviceLine(const Choice& choice, const SpeechThreads::Counts& threads) {
    if (choice.gpu) {
        return "speech device: " + choice.name + " (vulkan)";
    }
    return SpeechThreads::deviceLine(threads);
}

std::optional<std::string> reasonLine(const Choice& choice) {
    if (choice.gpu) {
        return std::nullopt;
    }
    return "speech runs on the cpu: " + choice.why;
}

}  // namespace SpeechDeviceChoice
