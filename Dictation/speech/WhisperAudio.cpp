#include "Dictation/speech/WhisperAudio.h"

#include <algorithm>
#include <cmath>

namespace WhisperAudio {

std::optional<std::vector<float>> repaired(const std::vector<float>& samples) {
    const bool allFinite =
        std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); });
    if (allFinite) {
        return std::nullopt;
    }
    std::vector<float> copy(samples);
    for (float& s : copy) {
        if (std::isnan(s)) {
            s = 0.0f;
        } else if (std::isinf(s)) {
            s = s > 0 ? 1.0f : -1.0f;
        }
    }
    return copy;
}

}  // namespace WhisperAudio
