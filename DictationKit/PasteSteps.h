#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The timed stages of a paste and the two log lines written about them.
namespace PasteSteps {

struct Step {
    std::string name;
    std::int64_t ms = 0;
    std::int64_t expectedMs = 0;  // 0: no expectation

    bool operator==(const Step&) const = default;
};

// A stage is slow when it took more than this much longer than expected.
inline constexpr std::int64_t slowMs = 500;

// "steps pre=3 save=1 chord=31 total=35ms"
std::string line(const std::vector<Step>& steps);

// "paste slow step: delay=1210ms (expected 50ms), chord=700ms (over 500ms); <note>", or nothing
// when no stage was slow and there is no note.
std::optional<std::string> slow(const std::vector<Step>& steps,
                                const std::optional<std::string>& note);

}  // namespace PasteSteps
