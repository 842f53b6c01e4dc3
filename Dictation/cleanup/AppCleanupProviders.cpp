#include "Dictation/cleanup/AppCleanupProviders.h"

#include "Dictation/base/Log.h"
#include "Dictation/cleanup/AnthropicCleanup.h"
#include "Dictation/cleanup/OpenAICleanup.h"
#include "DictationKit/Cleanup.h"
#include "DictationKit/OpenAIResponses.h"
#include "DictationKit/Write.h"

std::shared_ptr<CleanupProvider> AppCleanupProviders::cleanupProvider(CleanupEngine engine) {
    switch (engine) {
        case CleanupEngine::claude:
            return anthropic(Cleanup::timeout, "cleanup", false);
        case CleanupEngine::openai:
            return openai(Cleanup::timeout, "cleanup", false);
        case CleanupEngine::onDevice:
        case CleanupEngine::off:
            return std::make_shared<OnDeviceCleanup>(onDevice_);
    }
    return std::make_shared<OnDeviceCleanup>(onDevice_);
}

std::shared_ptr<CleanupProvider> AppCleanupProviders::writeProvider(CleanupEngine engine) {
    return engine == CleanupEngine::openai ? openai(Write::timeout, "write", true)
                                           : anthropic(Write::timeout, "write", true);
}

std::shared_ptr<CleanupProvider> AppCleanupProviders::anthropic(double timeout,
                                                                const std::string& label,
                                                                bool write) {
    auto body = write ? AnthropicCleanup::BodyBuilder([](const std::string& raw) {
        return Write::anthropicBody(HotkeyMode::write, raw);
    })
                      : AnthropicCleanup::BodyBuilder(
                            [](const std::string& raw) { return Cleanup::requestBody(raw); });
    return std::make_shared<AnthropicCleanup>(
        [&keys = keys_] { return keys.awaitKey("anthropic"); }, std::move(body),
        timeout + requestGrace, label, cloud_);
}

std::shared_ptr<CleanupProvider> AppCleanupProviders::openai(double timeout,
                                                             const std::string& label, bool write) {
    auto body = write ? OpenAICleanup::BodyBuilder([](const std::string& raw) {
        return Write::openAIBody(HotkeyMode::write, raw);
    })
                      : OpenAICleanup::BodyBuilder([](const std::string& raw) {
                            return OpenAIResponses::requestBody(raw);
                        });
    return std::make_shared<OpenAICleanup>(
        [&keys = keys_] { return keys.awaitKey("openai"); }, cloud_.transport,
        [](const std::string& line) { log(line); }, std::move(body), timeout + requestGrace, label,
        cloud_.background, cloud_.openaiEndpoint);
}
