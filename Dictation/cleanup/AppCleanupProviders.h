#pragma once

#include <memory>

#include "Dictation/cleanup/CloudContext.h"
#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/controller/CleanupProviders.h"
#include "Dictation/keys/APIKeyCache.h"

// The providers of the running application: Anthropic and OpenAI with the user's keys from the
// key cache (waiting at most 3 s for it to load), and the on-device provider.
class AppCleanupProviders final : public CleanupProviders {
  public:
    // How far a cloud request's own time limit runs past the runner's (3 s for cleanup, 20 s for
    // Write). The runner's limit decides: a reply that is too late ends as "took longer than
    // 3 s" (or Write's "took over 20 s"), not as an engine error that races it to the finish.
    static constexpr double requestGrace = 0.5;

    AppCleanupProviders(APIKeyCache& keys, const CloudContext& cloud, OnDeviceRuntime& onDevice)
        : keys_(keys), cloud_(cloud), onDevice_(onDevice) {}

    std::shared_ptr<CleanupProvider> cleanupProvider(CleanupEngine engine) override;
    std::shared_ptr<CleanupProvider> writeProvider(CleanupEngine engine) override;

  private:
    std::shared_ptr<CleanupProvider> anthropic(double timeout, const std::string& label,
                                               bool write);
    std::shared_ptr<CleanupProvider> openai(double timeout, const std::string& label, bool write);

    APIKeyCache& keys_;
    const CloudContext& cloud_;
    OnDeviceRuntime& onDevice_;
};
