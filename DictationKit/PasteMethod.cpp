#include "DictationKit/PasteMethod.h"

#include "DictationKit/PasteApps.h"
#include "DictationKit/PasteTiming.h"

namespace {

PastePlan byTarget(const std::optional<std::string>& appId) {
    if (PasteTiming::isRDP(appId)) {
        return {PasteMethod::ctrlV, PasteKeysFrom::table};
    }
    if (const auto known = PasteApps::pasteMethod(appId)) {
        return {*known, PasteKeysFrom::table};
    }
    return {PasteMethod::cmdV, PasteKeysFrom::ordinary};
}

}  // namespace

PastePlan pastePlan(const std::optional<std::string>& appId, PasteKeys setting,
                    const AppKeyChoices& choices) {
    if (appId) {
        const auto chosen = choices.find(PasteApps::key(*appId));
        if (chosen != choices.end()) {
            if (const auto method = methodOf(chosen->second)) {
                return {*method, PasteKeysFrom::user};
            }
        }
    }
    if (const auto method = methodOf(setting)) {
        return {*method, PasteKeysFrom::setting};
    }
    return byTarget(appId);
}

PasteMethod pasteMethod(const std::optional<std::string>& appId, PasteKeys setting) {
    return pastePlan(appId, setting, {}).method;
}

std::optional<PasteMethod> methodOf(PasteKeys keys) {
    switch (keys) {
        case PasteKeys::auto_:
            return std::nullopt;
        case PasteKeys::cmd:
            return PasteMethod::cmdV;
        case PasteKeys::ctrl:
            return PasteMethod::ctrlV;
        case PasteKeys::ctrlShift:
            return PasteMethod::ctrlShiftV;
        case PasteKeys::shiftInsert:
            return PasteMethod::shiftInsert;
    }
    return std::nullopt;
}

PasteKeys keysOf(PasteMethod method) {
    switch (method) {
        case PasteMethod::cmdV:
            return PasteKeys::cmd;
        case PasteMethod::ctrlV:
            return PasteKeys::ctrl;
        case PasteMethod::ctrlShiftV:
            return PasteKeys::ctrlShift;
        case PasteMethod::shiftInsert:
            return PasteKeys::shiftInsert;
    }
    return PasteKeys::cmd;
}

bool pastesPrimary(PasteMethod method) {
    return method == PasteMethod::shiftInsert;
}
