#pragma once

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/speech/SpeechDevices.h"

// What the speech models run on, found once at start-up: the GPU devices, the user's say and the
// CPU thread counts, and whether a GPU device will run them (which decides the default model).
struct SpeechDevice {
    bool gpuFound = false;
    SpeechDevices devices;

    // This machine's device: TALVEX_SPEECH_DEVICE or the "speechDevice" preference may keep the
    // models on the CPU; else the first Vulkan device that works.
    static SpeechDevice detect(const PreferenceStore& prefs);
};
