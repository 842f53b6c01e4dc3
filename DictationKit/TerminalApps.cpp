#include "DictationKit/TerminalApps.h"

#include <algorithm>

namespace TerminalApps {

namespace {

// Application ids are ASCII; other bytes pass unchanged.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

}  // namespace

std::optional<PasteMethod> pasteMethod(const std::optional<std::string>& appId) {
    if (!appId) {
        return std::nullopt;
    }
    const std::string id = lowered(*appId);
    if (ctrlShiftV.contains(id)) {
        return PasteMethod::ctrlShiftV;
    }
    if (shiftInsert.contains(id)) {
        return PasteMethod::shiftInsert;
    }
    return std::nullopt;
}

}  // namespace TerminalApps
