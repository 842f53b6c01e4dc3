#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/CleanupProvider.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/WriteFailure.h"

// Runs one Write request under a time limit and reports once, on the main queue, the tidied
// text to paste (nothing on failure), the log line and the failure.
namespace WriteRunner {

// The text to paste, the log line ("write ok took=2310ms in=31 out=180 chars") and the failure.
using Done = std::function<void(std::optional<std::string> text, std::string line,
                                std::optional<WriteFailure> failure)>;

// Called on the main thread; `done` runs exactly once, on the main queue, after run() returned.
void run(MainQueue& main, const std::string& instruction, std::shared_ptr<CleanupProvider> provider,
         double timeout, Done done);

}  // namespace WriteRunner
