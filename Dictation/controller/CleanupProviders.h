#pragma once

#include <memory>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CleanupProvider.h"

// Builds the provider of one cleanup or one Write request for an engine.
class CleanupProviders {
  public:
    virtual ~CleanupProviders() = default;
    // Cleanup (3 s, label "cleanup"): on-device for onDevice and off, else the cloud engine.
    virtual std::shared_ptr<CleanupProvider> cleanupProvider(CleanupEngine engine) = 0;
    // Write mode (20 s, label "write"): OpenAI for openai, Anthropic for any other engine.
    virtual std::shared_ptr<CleanupProvider> writeProvider(CleanupEngine engine) = 0;
};
