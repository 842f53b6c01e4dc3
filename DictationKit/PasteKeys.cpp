#include "DictationKit/PasteKeys.h"

#include "DictationKit/PasteTiming.h"

std::string rawValue(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::auto_:
            return "auto";
        case PasteKeys::cmd:
            return "cmd";
        case PasteKeys::ctrl:
            return "ctrl";
    }
    return "auto";
}

template <>
std::optional<PasteKeys> fromRaw<PasteKeys>(std::string_view text) {
    for (PasteKeys keys : allCases<PasteKeys>) {
        if (rawValue(keys) == text) {
            return keys;
        }
    }
    return std::nullopt;
}

bool useCtrl(const std::optional<std::string>& appId, PasteKeys setting) {
    return PasteTiming::isRDP(appId) && setting != PasteKeys::cmd;
}
