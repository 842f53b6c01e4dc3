#include "DictationKit/PasteFocus.h"

#include "DictationKit/PasteTiming.h"

namespace PasteFocus {

bool same(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now) {
    return recorded.has_value() && now.has_value() && *recorded == *now;
}

bool unchanged(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now,
               bool focusKnown) {
    return !focusKnown || same(recorded, now);
}

Route route(const std::optional<std::string>& appId, bool focusKnown) {
    if (!focusKnown) {
        return {false, std::string(unknownFocusNote)};
    }
    return {PasteTiming::isRDP(appId), std::nullopt};
}

}  // namespace PasteFocus
