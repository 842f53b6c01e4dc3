#include "Dictation/cleanup/CloudContext.h"

#include <cstdlib>

#include "DictationKit/Cleanup.h"
#include "DictationKit/OpenAIResponses.h"

namespace {

std::string fromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

std::string anthropicEndpointFromEnvironment() {
    return fromEnvironment("TALVEX_ANTHROPIC_URL", std::string(Cleanup::endpoint));
}

std::string openaiEndpointFromEnvironment() {
    return fromEnvironment("TALVEX_OPENAI_URL", std::string(OpenAIResponses::endpoint));
}
