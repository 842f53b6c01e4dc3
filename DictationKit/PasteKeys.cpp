#include "DictationKit/PasteKeys.h"

std::string rawValue(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::auto_:
            return "auto";
        case PasteKeys::cmd:
            return "cmd";
        case PasteKeys::ctrl:
            return "ctrl";
        case PasteKeys::ctrlShift:
            return "ctrlShift";
        case PasteKeys::shiftInsert:
            return "shiftInsert";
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
