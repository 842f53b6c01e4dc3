#include "DictationKit/Disclosure.h"

namespace Disclosure {

std::string caption(CleanupEngine engine) {
    switch (engine) {
        case CleanupEngine::claude:
            return std::string(claude);
        case CleanupEngine::openai:
            return std::string(openai);
        case CleanupEngine::onDevice:
            return std::string(onDevice);
        case CleanupEngine::off:
            return std::string(off);
    }
    return std::string(off);
}

std::string privacy(CleanupEngine engine) {
    return std::string(engine == CleanupEngine::openai ? openaiPrivacy : anthropicPrivacy);
}

std::string confirmTitle(CleanupEngine engine) {
    if (engine == CleanupEngine::claude) {
        return std::string(claudeConfirmTitle);
    }
    return "Use " + label(engine) + " for cleanup?";
}

std::string confirm(CleanupEngine engine) {
    return "Your transcript is sent to " +
           std::string(engine == CleanupEngine::openai ? "OpenAI" : "Anthropic") +
           " using your key.";
}

std::string notConfirmed(CleanupEngine engine) {
    if (engine == CleanupEngine::claude) {
        return std::string(claudeNotConfirmed);
    }
    return label(engine) + " not confirmed yet";
}

}  // namespace Disclosure
