#include "Dictation/app/SpeechDevice.h"

#include "Dictation/platform/linux/ProcessorCores.h"

SpeechDevice SpeechDevice::detect() {
    return {false, SpeechThreads::forCores(ProcessorCores::physical(), ProcessorCores::active())};
}
