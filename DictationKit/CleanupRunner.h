#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/CleanupProvider.h"
#include "DictationKit/CleanupSkip.h"
#include "DictationKit/Dispatch.h"

// Runs one cleanup of one transcript against one provider under a hard time limit, passes the
// reply through Cleanup::check, and reports once, on the main queue, the text to paste, the log
// line and the reason the raw transcript was used, if it was.
namespace CleanupRunner {

// The text to use, the log line ("cleanup ok took=812ms cleaned in=57 out=52 chars") and the
// skip reason, if any.
using Done = std::function<void(std::string text, std::string line, std::optional<CleanupSkip>)>;

// Called on the main thread. `done` runs exactly once, on the main queue, never before run()
// has returned. A reply that arrives after `timeout` seconds is ignored. The provider is kept
// alive, and its cancel operation run, when the run finishes.
void run(MainQueue& main, const std::string& raw, std::shared_ptr<CleanupProvider> provider,
         double timeout, Done done);

}  // namespace CleanupRunner
