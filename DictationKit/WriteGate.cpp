#include "DictationKit/WriteGate.h"

#include "DictationKit/WriteFailure.h"

namespace {

std::string company(bool openai) {
    return openai ? "OpenAI" : "Anthropic";
}

}  // namespace

std::string WriteRefusal::notice() const {
    const std::string who = company(provider == CleanupEngine::openai);
    if (kind == Kind::noKey) {
        return "Write mode needs your " + who + " API key (Settings). Nothing was pasted.";
    }
    return "Write mode sends your instruction to " + who +
           ". Confirm it to use Write mode. Nothing was pasted.";
}

std::string rawValue(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::failed:
            return "failed";
        case WriteFailure::timeout:
            return "timeout";
        case WriteFailure::cutOff:
            return "cutOff";
        case WriteFailure::empty:
            return "empty";
    }
    return "failed";
}

std::string notice(WriteFailure failure) {
    switch (failure) {
        case WriteFailure::failed:
            return "Write mode failed. Nothing was pasted; your clipboard is unchanged.";
        case WriteFailure::timeout:
            return "Write mode took over 20 s. Nothing was pasted; your clipboard is unchanged.";
        case WriteFailure::cutOff:
            return "Write mode's reply was too long. Nothing was pasted; your clipboard is "
                   "unchanged.";
        case WriteFailure::empty:
            return "Write mode had nothing to write. Nothing was pasted.";
    }
    return "Write mode failed. Nothing was pasted; your clipboard is unchanged.";
}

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
