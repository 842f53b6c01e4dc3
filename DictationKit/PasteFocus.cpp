#include "DictationKit/PasteFocus.h"

namespace PasteFocus {

bool same(const std::optional<FocusTarget>& recorded, const std::optional<FocusTarget>& now) {
    return recorded.has_value() && now.has_value() && *recorded == *now;
}

}  // namespace PasteFocus
