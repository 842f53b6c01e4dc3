#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CleanupPlan.h"
#include "DictationKit/CleanupProvider.h"
#include "DictationKit/CleanupRunner.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/OnDeviceAvailability.h"

// Turns the selected engine and the circumstances of one dictation into a plan, and runs it.
namespace EngineGate {

// False only for onDevice while the on-device model is unsupported.
bool selectable(CleanupEngine engine, const OnDeviceAvailability& onDevice);

// The engine to use when the preferences are read: the stored engine when `stored` is one's raw
// value; else off in the older raw mode; else claude when an Anthropic key exists; else
// onDevice when its model is ready to clean, otherwise off (a model the user must still download
// is never chosen for them: every dictation would be pasted raw until then).
CleanupEngine initial(const std::optional<std::string>& stored, bool rawMode, bool hasAnthropicKey,
                      bool onDeviceReady);

// The engine whose rules apply to this dictation: the selected one.
CleanupEngine effective(CleanupEngine selected);

// raw("cleanup off"), raw(availability text), raw("too long"), run(selected), or
// raw("… not confirmed yet") for a cloud engine the user has not confirmed.
CleanupPlan plan(CleanupEngine selected, const OnDeviceAvailability& onDevice, bool fitsOnDevice,
                 bool cloudConfirmed);

// Creates the provider of an engine.
using ProviderFactory = std::function<std::shared_ptr<CleanupProvider>(CleanupEngine)>;

// Called on the main thread. A raw plan calls `done` at once, inside this call, with the text
// unchanged, "cleanup skipped (<reason>): pasting raw" and notRun(reason); no provider is made.
// A run plan makes the provider and runs CleanupRunner::run, prefixing its line with
// "provider=<engine> ".
void run(MainQueue& main, const std::string& text, const CleanupPlan& plan,
         const ProviderFactory& provider, double timeout, CleanupRunner::Done done);

}  // namespace EngineGate
