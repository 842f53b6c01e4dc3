#include "DictationKit/OnDeviceAvailability.h"

#include "DictationKit/PlatformWords.h"

std::string OnDeviceAvailability::text() const {
    switch (kind) {
        case Kind::available:
            return "On-device cleanup ready";
        case Kind::appleIntelligenceOff:
            return "On-device cleanup unavailable: Apple Intelligence is off";
        case Kind::deviceNotEligible:
            return "On-device cleanup unavailable: this Mac doesn't support Apple Intelligence";
        case Kind::modelNotReady:
            return "On-device cleanup unavailable: the model is still downloading";
        case Kind::languageUnsupported:
            return "On-device cleanup unavailable: your Mac's language isn't supported by Apple "
                   "Intelligence";
        case Kind::unsupported:
            return "On-device cleanup needs " + std::string(PlatformWords::here().onDeviceNeeds);
        case Kind::other:
            return "On-device cleanup unavailable: " + detail;
    }
    return "On-device cleanup unavailable: " + detail;
}

OnDeviceAvailability OnDeviceAvailability::resolve(
    bool osSupported, const std::function<OnDeviceAvailability()>& model,
    const std::function<bool()>& localeSupported) {
    if (!osSupported) {
        return unsupported;
    }
    OnDeviceAvailability own = model();
    if (own.kind != Kind::available) {
        return own;
    }
    return localeSupported() ? available : languageUnsupported;
}
