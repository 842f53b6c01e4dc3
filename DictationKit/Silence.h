#pragma once

#include <span>

// The silence gate: whether a clip is worth transcribing, and whether the recogniser heard
// speech in it.
namespace Silence {

inline constexpr double minSeconds = 0.3;
inline constexpr float minRMS = 0.004f;
inline constexpr float noSpeechThreshold = 0.6f;

// Root mean square of the samples, 0 for none. One pass in sample order.
float rms(std::span<const float> samples);

// True for no samples, a clip shorter than `minSeconds`, or one quieter than `minRMS`.
bool shouldDropAudio(std::span<const float> samples, double sampleRate);

// True when even the most speech-like segment is more likely silence than speech.
bool shouldDropText(float minNoSpeech);

}  // namespace Silence
