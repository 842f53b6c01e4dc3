#include "DictationKit/CloudConsent.h"

namespace CloudConsent {

std::string rawValue(Choice choice) {
    switch (choice) {
        case Choice::continue_:
            return "continue";
        case Choice::onDevice:
            return "onDevice";
        case Choice::off:
            return "off";
    }
    return "off";
}

std::string prefKey(CleanupEngine engine) {
    return ::rawValue(engine) + "Confirmed";
}

bool initial(CleanupEngine engine) {
    return engine == CleanupEngine::claude;
}

std::pair<CleanupEngine, bool> apply(Choice choice, CleanupEngine provider) {
    switch (choice) {
        case Choice::continue_:
            return {provider, true};
        case Choice::onDevice:
            return {CleanupEngine::onDevice, false};
        case Choice::off:
            return {CleanupEngine::off, false};
    }
    return {CleanupEngine::off, false};
}

}  // namespace CloudConsent
