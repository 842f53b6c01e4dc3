#include "DictationKit/Silence.h"

#include <cmath>

namespace Silence {

float rms(std::span<const float> samples) {
    if (samples.empty()) {
        return 0.0f;
    }
    // The squares are summed in double: a float sum stops growing after about 2^24 samples
    // (some 17 minutes at 16 kHz), which would make a long clip read as silent.
    double sum = 0.0;
    for (float sample : samples) {
        const float square = sample * sample;
        sum += square;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

bool shouldDropAudio(std::span<const float> samples, double sampleRate) {
    if (samples.empty()) {
        return true;
    }
    if (static_cast<double>(samples.size()) / sampleRate < minSeconds) {
        return true;
    }
    return rms(samples) < minRMS;
}

bool shouldDropText(float minNoSpeech) {
    return minNoSpeech > noSpeechThreshold;
}

}  // namespace Silence
