#include "DictationKit/PasteSteps.h"

namespace PasteSteps {

namespace {

bool isSlow(const Step& step) {
    // The difference of two 64-bit values fits in 64 unsigned bits when it is positive.
    return step.ms > step.expectedMs &&
           static_cast<std::uint64_t>(step.ms) - static_cast<std::uint64_t>(step.expectedMs) >
               static_cast<std::uint64_t>(slowMs);
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string line(const std::vector<Step>& steps) {
    std::string out = "steps ";
    std::vector<std::string> parts;
    std::int64_t total = 0;
    for (const Step& step : steps) {
        parts.push_back(step.name + "=" + std::to_string(step.ms));
        total += step.ms;
    }
    out += joined(parts, " ");
    out += " total=" + std::to_string(total) + "ms";
    return out;
}

std::optional<std::string> slow(const std::vector<Step>& steps,
                                const std::optional<std::string>& note) {
    std::vector<std::string> slowSteps;
    for (const Step& step : steps) {
        if (!isSlow(step)) {
            continue;
        }
        std::string text = step.name + "=" + std::to_string(step.ms) + "ms";
        if (step.expectedMs >= 1) {
            text += " (expected " + std::to_string(step.expectedMs) + "ms)";
        }
        slowSteps.push_back(text);
    }
    if (slowSteps.empty() && !note.has_value()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    if (!slowSteps.empty()) {
        parts.push_back(joined(slowSteps, ", ") + " (over " + std::to_string(slowMs) + "ms)");
    }
    if (note.has_value()) {
        parts.push_back(*note);
    }
    return "paste slow step: " + joined(parts, "; ");
}

}  // namespace PasteSteps
