#pragma once

#include <cstdint>
#include <span>
#include <vector>

// When the recording so far is worth a preview transcription, and how large that run may be.
namespace PreviewAudio {

inline constexpr double interval = 0.5;       // seconds between preview ticks
inline constexpr double tailSeconds = 30.0;   // how much recent audio a run transcribes
inline constexpr double minSeconds = 1.2;     // least audio before the first run
inline constexpr double windowSeconds = 0.1;  // window of the voice check
inline constexpr int minVoicedWindows = 4;
inline constexpr int minEncoderFrames = 768;

// The number of whole 0.1 s windows whose root mean square is at least 0.004.
int voicedWindows(std::span<const float> samples, double sampleRate);

// At least 1.2 s of audio with at least four voiced windows.
bool shouldTranscribe(std::span<const float> samples, double sampleRate);

// The audio context of a run over `samples` samples: 50 frames a second plus 50, within
// 768 ... 1500 (Whisper's full 30 s window).
int encoderFrames(std::int64_t samples, double sampleRate);

// The token limit of a run over `samples` samples: 8 a second, within 8 ... 224.
int maxTokens(std::int64_t samples, double sampleRate);

// The last 30 s of the samples, or all of them when there are fewer.
std::vector<float> tail(std::span<const float> samples, double sampleRate);

}  // namespace PreviewAudio
