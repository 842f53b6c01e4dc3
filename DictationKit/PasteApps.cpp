#include "DictationKit/PasteApps.h"

#include <algorithm>

namespace PasteApps {

std::string key(std::string_view appId) {
    std::string text(appId);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

std::optional<PasteMethod> pasteMethod(const std::optional<std::string>& appId) {
    if (!appId) {
        return std::nullopt;
    }
    const std::string id = key(*appId);
    if (ctrlShiftV.contains(id)) {
        return PasteMethod::ctrlShiftV;
    }
    if (shiftInsert.contains(id) || editors.contains(id)) {
        return PasteMethod::shiftInsert;
    }
    return std::nullopt;
}

}  // namespace PasteApps
