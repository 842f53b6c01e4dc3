#pragma once

#include <functional>
#include <optional>
#include <string>

#include "DictationKit/CloudTransport.h"

// One cleanup engine. `clean` starts cleaning `text` and returns at once with a cancel operation
// (empty when there is nothing to cancel). `done` runs at most once, on any thread, with the
// cleaned text, nothing when the request failed, or exactly Cleanup::cutOffReply when the model
// stopped at its output limit. A provider may still call `done` after its cancel ran.
class CleanupProvider {
  public:
    using Done = std::function<void(std::optional<std::string>)>;
    virtual ~CleanupProvider() = default;
    virtual CancelOperation clean(const std::string& text, Done done) = 0;
};
