#include "DictationKit/WriteRefusal.h"

std::string WriteRefusal::notice() const {
    const std::string who = std::string(provider == CleanupEngine::openai ? "OpenAI" : "Anthropic");
    if (kind == Kind::noKey) {
        return "Write mode needs your " + who + " API key (Settings). Nothing was pasted.";
    }
    return "Write mode sends your instruction to " + who +
           ". Confirm it to use Write mode. Nothing was pasted.";
}
