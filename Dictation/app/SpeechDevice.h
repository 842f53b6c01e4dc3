#pragma once

#include "DictationKit/SpeechThreads.h"

// What the speech models run on, found once at start-up: whether a GPU device was found (which
// decides the default model) and the CPU thread counts of this machine.
struct SpeechDevice {
    bool gpuFound = false;
    SpeechThreads::Counts threads;

    // This machine's device. No GPU backend is built yet: the GPU device probe belongs here and
    // sets `gpuFound`; until then every machine runs on the CPU.
    static SpeechDevice detect();
};
