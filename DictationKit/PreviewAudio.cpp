#include "DictationKit/PreviewAudio.h"

#include <cmath>

namespace PreviewAudio {

namespace {

constexpr double voicedRms = 0.004;

// `value` rounded up and kept within lo ... hi; a value that is not a number counts as lo.
int ceilWithin(double value, int lo, int hi) {
    if (!(value > lo)) {
        return lo;
    }
    if (value >= hi) {
        return hi;
    }
    return static_cast<int>(std::ceil(value));
}

// ⌊seconds × rate⌋ samples, 0 for a rate that is not a positive number.
std::size_t samplesIn(double seconds, double sampleRate, std::size_t most) {
    const double count = std::floor(seconds * sampleRate);
    if (!(count > 0)) {
        return 0;
    }
    if (count >= static_cast<double>(most)) {
        return most;
    }
    return static_cast<std::size_t>(count);
}

double secondsOf(std::int64_t samples, double sampleRate) {
    return static_cast<double>(samples) / sampleRate;
}

}  // namespace

int voicedWindows(std::span<const float> samples, double sampleRate) {
    const std::size_t window = samplesIn(windowSeconds, sampleRate, samples.size() + 1);
    if (window == 0 || samples.size() < window) {
        return 0;
    }
    int voiced = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double squares = 0;
        for (float sample : samples.subspan(start, window)) {
            squares += static_cast<double>(sample) * sample;
        }
        if (std::sqrt(squares / static_cast<double>(window)) >= voicedRms) {
            ++voiced;
        }
    }
    return voiced;
}

bool shouldTranscribe(std::span<const float> samples, double sampleRate) {
    const double seconds = secondsOf(static_cast<std::int64_t>(samples.size()), sampleRate);
    return seconds >= minSeconds && voicedWindows(samples, sampleRate) >= minVoicedWindows;
}

int encoderFrames(std::int64_t samples, double sampleRate) {
    // ⌈seconds × 50⌉ + 50 within 768 ... 1500, that is ⌈seconds × 50⌉ within 718 ... 1450.
    return ceilWithin(secondsOf(samples, sampleRate) * 50, minEncoderFrames - 50, 1500 - 50) + 50;
}

int maxTokens(std::int64_t samples, double sampleRate) {
    return ceilWithin(secondsOf(samples, sampleRate) * 8, 8, 224);
}

std::vector<float> tail(std::span<const float> samples, double sampleRate) {
    const std::size_t keep = samplesIn(tailSeconds, sampleRate, samples.size());
    return {samples.end() - static_cast<std::ptrdiff_t>(keep), samples.end()};
}

}  // namespace PreviewAudio
