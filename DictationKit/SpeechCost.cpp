#include "DictationKit/SpeechCost.h"

#include <cmath>
#include <cstdio>

namespace SpeechCost {

std::optional<double> perSecond(std::int64_t tookMs, double audioSeconds) {
    if (!(audioSeconds > 0.0) || tookMs < 0) {
        return std::nullopt;
    }
    return static_cast<double>(tookMs) / 1000.0 / audioSeconds;
}

nlohmann::json recorded(const std::optional<nlohmann::json>& costs, const std::string& id,
                        double seconds) {
    nlohmann::json result = costs && costs->is_object() ? *costs : nlohmann::json::object();
    result[id] = seconds;
    return result;
}

std::optional<double> of(const std::optional<nlohmann::json>& costs, const std::string& id) {
    if (!costs || !costs->is_object()) {
        return std::nullopt;
    }
    const auto it = costs->find(id);
    if (it == costs->end() || !it->is_number()) {
        return std::nullopt;
    }
    const double seconds = it->get<double>();
    if (!std::isfinite(seconds) || seconds < 0.0) {
        return std::nullopt;
    }
    return seconds;
}

std::string label(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, seconds < 0.095 ? "%.2f" : "%.1f", seconds);
    return std::string(text) + " s per second of speech";
}

}  // namespace SpeechCost
