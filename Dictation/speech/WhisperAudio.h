#pragma once

#include <optional>
#include <vector>

namespace WhisperAudio {

// whisper.cpp turns a NaN or infinite sample into NaN features and a meaningless run. When
// `samples` holds any, a copy with NaN as silence (0) and infinities at full scale (±1);
// nothing when every sample is finite.
std::optional<std::vector<float>> repaired(const std::vector<float>& samples);

}  // namespace WhisperAudio
