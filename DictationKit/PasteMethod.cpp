#include "DictationKit/PasteMethod.h"

#include "DictationKit/PasteTiming.h"
#include "DictationKit/TerminalApps.h"

namespace {

PasteMethod byTarget(const std::optional<std::string>& appId) {
    if (PasteTiming::isRDP(appId)) {
        return PasteMethod::ctrlV;
    }
    return TerminalApps::pasteMethod(appId).value_or(PasteMethod::cmdV);
}

}  // namespace

PasteMethod pasteMethod(const std::optional<std::string>& appId, PasteKeys setting) {
    switch (setting) {
        case PasteKeys::auto_:
            return byTarget(appId);
        case PasteKeys::cmd:
            return PasteMethod::cmdV;
        case PasteKeys::ctrl:
            return PasteMethod::ctrlV;
        case PasteKeys::ctrlShift:
            return PasteMethod::ctrlShiftV;
        case PasteKeys::shiftInsert:
            return PasteMethod::shiftInsert;
    }
    return byTarget(appId);
}

bool pastesPrimary(PasteMethod method) {
    return method == PasteMethod::shiftInsert;
}
