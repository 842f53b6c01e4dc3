#include "DictationKit/SpeechThreads.h"

#include <algorithm>

namespace SpeechThreads {

namespace {
constexpr int most = 8;
}  // namespace

Counts forCores(int physicalCores, int activeCores) {
    const int active = std::max(activeCores, 1);
    const int physical = physicalCores > 0 ? std::min(physicalCores, active) : active;
    return {std::clamp(physical, 1, most), std::clamp(active - 2, 1, most)};
}

std::string deviceLine(const Counts& counts) {
    return "speech device: cpu, " + std::to_string(counts.transcription) +
           " threads (live preview " + std::to_string(counts.preview) + ")";
}

}  // namespace SpeechThreads
