#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// What a speech model costs on this machine: the seconds its last final transcription took per
// second of audio, kept per model id in a JSON object of numbers.
namespace SpeechCost {

// Seconds of work per second of audio; nothing for a clip without audio or a negative time.
std::optional<double> perSecond(std::int64_t tookMs, double audioSeconds);

// `costs` (anything that is not an object counts as empty) with `id` set to `seconds`.
nlohmann::json recorded(const std::optional<nlohmann::json>& costs, const std::string& id,
                        double seconds);

// The cost stored for `id`: nothing when `costs` is no object or holds no number of 0 or more.
std::optional<double> of(const std::optional<nlohmann::json>& costs, const std::string& id);

// "0.3 s per second of speech": one decimal, two below 0.1 s.
std::string label(double seconds);

}  // namespace SpeechCost
