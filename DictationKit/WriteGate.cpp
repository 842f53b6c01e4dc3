#include "DictationKit/WriteGate.h"

namespace {

std::string company(bool openai) {
    return openai ? "OpenAI" : "Anthropic";
}

}  // namespace

namespace WriteGate {

CleanupEngine provider(CleanupEngine cloud) {
    return cloud == CleanupEngine::openai ? CleanupEngine::openai : CleanupEngine::claude;
}

std::optional<WriteRefusal> refusal(CleanupEngine provider, bool confirmed, bool keyAbsent) {
    if (keyAbsent) {
        return WriteRefusal::noKey(provider);
    }
    if (!confirmed) {
        return WriteRefusal::notConfirmed(provider);
    }
    return std::nullopt;
}

std::string confirmTitle(CleanupEngine engine) {
    return "Use " + label(engine) + " for Write mode?";
}

std::string confirm(CleanupEngine engine) {
    return "Write mode sends your spoken instruction as text (never audio) to " +
           company(engine == CleanupEngine::openai) +
           " using your key, and pastes the reply. Check important text.";
}

std::string caption(CleanupEngine engine) {
    return "Hold the Write key and say what to write (\"reply that Thursday works\", \"a list of "
           "eggs, milk, bread\"). Sends your instruction as text to " +
           company(engine == CleanupEngine::openai) +
           " using your key and pastes only the reply. If it fails or takes over 20 s, nothing is "
           "pasted and your clipboard is left as it was.";
}

}  // namespace WriteGate
