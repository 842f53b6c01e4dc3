#include "Dictation/llm/PromptLookup.h"

#include <algorithm>

namespace PromptLookup {

std::vector<std::int32_t> draft(const std::vector<std::int32_t>& source,
                                const std::vector<std::int32_t>& generated, std::size_t limit) {
    if (limit == 0) {
        return {};
    }
    for (std::size_t n = std::min<std::size_t>(3, generated.size()); n >= 1; --n) {
        const auto tail = generated.end() - static_cast<std::ptrdiff_t>(n);
        // Latest occurrence that has at least one token after it.
        for (std::size_t start = source.size() >= n + 1 ? source.size() - n - 1 : source.size();
             start < source.size(); --start) {
            if (std::equal(tail, generated.end(),
                           source.begin() + static_cast<std::ptrdiff_t>(start))) {
                const std::size_t from = start + n;
                const std::size_t count = std::min(limit, source.size() - from);
                return {source.begin() + static_cast<std::ptrdiff_t>(from),
                        source.begin() + static_cast<std::ptrdiff_t>(from + count)};
            }
            if (start == 0) {
                break;
            }
        }
    }
    return {};
}

}  // namespace PromptLookup
