#include "Dictation/app/SpeechDevice.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "Dictation/base/Preferences.h"
#include "Dictation/platform/linux/ProcessorCores.h"

namespace {

std::optional<std::string> environment(const char* name) {
    if (const char* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

SpeechDevice SpeechDevice::detect(const PreferenceStore& prefs) {
    const SpeechDeviceChoice::Override override{
        environment(std::string(SpeechDeviceChoice::environmentVariable).c_str()),
        prefs.string(std::string(PrefKey::speechDevice))};
    SpeechDevices devices = SpeechDevices::detect(
        override, SpeechThreads::forCores(ProcessorCores::physical(), ProcessorCores::active()));
    const bool gpuFound = devices.choice().gpu.has_value();
    return {gpuFound, std::move(devices)};
}
