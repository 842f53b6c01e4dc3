#pragma once

#include <vector>

#include "Dictation/speech/WhisperModelFile.h"
#include "DictationKit/SpeechDeviceChoice.h"
#include "DictationKit/SpeechThreads.h"

struct ggml_backend_device;

// What the speech models may run on, found once at start-up: the GPU devices of ggml's Vulkan
// backend (each tried once), the user's say and the CPU thread counts.
struct SpeechDevices {
    std::vector<SpeechDeviceChoice::Found> found;
    SpeechDeviceChoice::Override override;
    SpeechThreads::Counts threads;

    // The CPU only, with these thread counts.
    static SpeechDevices cpu(SpeechThreads::Counts threads) { return {{}, {}, threads}; }

    // Probes the GPU devices unless the user asked for the CPU (a broken driver then stays out
    // of the process), and logs why the CPU runs the models when it does.
    static SpeechDevices detect(SpeechDeviceChoice::Override override,
                                SpeechThreads::Counts threads);

    // Whether GPU device `gpu` (counted as in `found`) can hold a model of `bytes`: its largest
    // tensor within one buffer of the device and all of them within its free memory. whisper.cpp
    // does not survive a model buffer that the device refuses, so a model that would not fit is
    // never handed to it.
    static bool holds(int gpu, const WhisperModelFile::TensorBytes& bytes);

    // GPU device `gpu` (counted as in `found`), for the other models of the shared ggml; null
    // when there is none.
    static ggml_backend_device* gpuDevice(int gpu);

    // The device the next model is loaded on.
    SpeechDeviceChoice::Choice choice() const {
        return SpeechDeviceChoice::chosen(found, override);
    }
};
