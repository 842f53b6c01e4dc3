#include "DictationKit/ModelDefault.h"

#include <algorithm>

namespace ModelDefault {

std::string chosen(const std::optional<std::string>& stored, const std::vector<std::string>& ids,
                   bool gpuFound) {
    const auto holds = [&ids](std::string_view id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    if (stored && holds(*stored)) {
        return *stored;
    }
    if (!gpuFound && holds(cpuModel)) {
        return std::string(cpuModel);
    }
    return ids.front();
}

}  // namespace ModelDefault
