#include "Dictation/speech/SpeechDevices.h"

#include <ggml-backend.h>

#include "Dictation/base/Log.h"
#include "Dictation/speech/WhisperLog.h"

namespace {

// The GPU devices of ggml's backends, in the order whisper.cpp counts them for `gpu_device`.
std::vector<ggml_backend_dev_t> gpuDevices() {
    WhisperLog::silence();
    std::vector<ggml_backend_dev_t> devices;
    for (std::size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t device = ggml_backend_dev_get(i);
        const auto type = ggml_backend_dev_type(device);
        if (type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU) {
            devices.push_back(device);
        }
    }
    return devices;
}

// Each GPU device, started and stopped once to see that it works.
std::vector<SpeechDeviceChoice::Found> probe() {
    std::vector<SpeechDeviceChoice::Found> found;
    for (ggml_backend_dev_t device : gpuDevices()) {
        const char* description = ggml_backend_dev_description(device);
        ggml_backend_t backend = ggml_backend_dev_init(device, nullptr);
        found.push_back({description != nullptr ? description : ggml_backend_dev_name(device),
                         backend != nullptr});
        if (backend != nullptr) {
            ggml_backend_free(backend);
        }
    }
    return found;
}

}  // namespace

ggml_backend_device* SpeechDevices::gpuDevice(int gpu) {
    const auto devices = gpuDevices();
    return gpu >= 0 && static_cast<std::size_t>(gpu) < devices.size()
               ? devices[static_cast<std::size_t>(gpu)]
               : nullptr;
}

bool SpeechDevices::holds(int gpu, const WhisperModelFile::TensorBytes& bytes) {
    const auto devices = gpuDevices();
    if (gpu < 0 || static_cast<std::size_t>(gpu) >= devices.size()) {
        return false;
    }
    ggml_backend_dev_t device = devices[static_cast<std::size_t>(gpu)];
    std::size_t free = 0;
    std::size_t total = 0;
    ggml_backend_dev_memory(device, &free, &total);
    const std::size_t buffer = ggml_backend_buft_get_max_size(ggml_backend_dev_buffer_type(device));
    return bytes.largest <= buffer && bytes.total <= free;
}

SpeechDevices SpeechDevices::detect(SpeechDeviceChoice::Override override,
                                    SpeechThreads::Counts threads) {
    SpeechDevices devices{{}, std::move(override), threads};
    if (!SpeechDeviceChoice::cpuRequested(devices.override)) {
        devices.found = probe();
    }
    if (auto line = SpeechDeviceChoice::reasonLine(devices.choice())) {
        log(*line);
    }
    return devices;
}
