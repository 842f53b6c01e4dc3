#include "DictationKit/CleanupEngine.h"

std::string rawValue(CleanupEngine engine) {
    switch (engine) {
        case CleanupEngine::claude:
            return "claude";
        case CleanupEngine::openai:
            return "openai";
        case CleanupEngine::onDevice:
            return "ondevice";
        case CleanupEngine::off:
            return "off";
    }
    return "off";
}

template <>
std::optional<CleanupEngine> fromRaw<CleanupEngine>(std::string_view text) {
    for (CleanupEngine engine : allCases<CleanupEngine>) {
        if (rawValue(engine) == text) {
            return engine;
        }
    }
    return std::nullopt;
}

std::string label(CleanupEngine engine) {
    switch (engine) {
        case CleanupEngine::claude:
            return "Claude";
        case CleanupEngine::openai:
            return "OpenAI";
        case CleanupEngine::onDevice:
            return "On-device";
        case CleanupEngine::off:
            return "Off (raw)";
    }
    return "Off (raw)";
}

std::string company(CleanupEngine engine) {
    return engine == CleanupEngine::openai ? "OpenAI" : "Anthropic";
}

bool isCloud(CleanupEngine engine) {
    return engine == CleanupEngine::claude || engine == CleanupEngine::openai;
}

std::optional<std::string> keyAccount(CleanupEngine engine) {
    switch (engine) {
        case CleanupEngine::claude:
            return "anthropic";
        case CleanupEngine::openai:
            return "openai";
        case CleanupEngine::onDevice:
        case CleanupEngine::off:
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<CleanupEngine> choices(CleanupEngine cloud) {
    return {isCloud(cloud) ? cloud : CleanupEngine::claude, CleanupEngine::onDevice,
            CleanupEngine::off};
}
