#include "DictationKit/EngineGate.h"

#include <utility>

#include "DictationKit/Disclosure.h"

namespace EngineGate {

bool selectable(CleanupEngine engine, const OnDeviceAvailability& onDevice) {
    return !(engine == CleanupEngine::onDevice && onDevice == OnDeviceAvailability::unsupported);
}

CleanupEngine initial(const std::optional<std::string>& stored, bool rawMode, bool hasAnthropicKey,
                      bool onDeviceReady) {
    if (stored) {
        if (const std::optional<CleanupEngine> engine = fromRaw<CleanupEngine>(*stored)) {
            return *engine;
        }
    }
    if (rawMode) {
        return CleanupEngine::off;
    }
    if (hasAnthropicKey) {
        return CleanupEngine::claude;
    }
    return onDeviceReady ? CleanupEngine::onDevice : CleanupEngine::off;
}

CleanupEngine effective(CleanupEngine selected) {
    return selected;
}

CleanupPlan plan(CleanupEngine selected, const OnDeviceAvailability& onDevice, bool fitsOnDevice,
                 bool cloudConfirmed) {
    if (selected == CleanupEngine::off) {
        return CleanupPlan::raw("cleanup off");
    }
    if (selected == CleanupEngine::onDevice) {
        if (onDevice != OnDeviceAvailability::available) {
            return CleanupPlan::raw(onDevice.text());
        }
        if (!fitsOnDevice) {
            return CleanupPlan::raw("too long");
        }
        return CleanupPlan::run(selected);
    }
    if (cloudConfirmed) {
        return CleanupPlan::run(selected);
    }
    return CleanupPlan::raw(Disclosure::notConfirmed(selected));
}

void run(MainQueue& main, const std::string& text, const CleanupPlan& plan,
         const ProviderFactory& provider, double timeout, CleanupRunner::Done done) {
    if (plan.kind == CleanupPlan::Kind::raw) {
        done(text, "cleanup skipped (" + plan.reason + "): pasting raw",
             CleanupSkip::notRun(plan.reason));
        return;
    }
    const std::string prefix = "provider=" + rawValue(plan.engine) + " ";
    CleanupRunner::run(
        main, text, provider(plan.engine), timeout,
        [prefix, done = std::move(done)](std::string cleaned, const std::string& line,
                                         std::optional<CleanupSkip> skip) {
            done(std::move(cleaned), prefix + line, std::move(skip));
        });
}

}  // namespace EngineGate
