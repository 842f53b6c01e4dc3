#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/RawValue.h"

// The cleanup engine the user chose. The cloud engines keep their API key in the Secret
// Service under their own account.
enum class CleanupEngine { claude, openai, onDevice, off };

// "claude", "openai", "ondevice", "off": what the preferences store and the log lines use.
std::string rawValue(CleanupEngine engine);

// Exactly the four stored texts; anything else gives no engine.
template <>
std::optional<CleanupEngine> fromRaw<CleanupEngine>(std::string_view text);

template <>
inline const std::vector<CleanupEngine> allCases<CleanupEngine>{
    CleanupEngine::claude, CleanupEngine::openai, CleanupEngine::onDevice, CleanupEngine::off};

// "Claude", "OpenAI", "On-device", "Off (raw)".
std::string label(CleanupEngine engine);

// The company behind the engine; only meaningful for the cloud engines.
std::string company(CleanupEngine engine);

bool isCloud(CleanupEngine engine);

// The Secret Service account of the engine's API key: "anthropic" or "openai"; none for the
// engines that run on this machine.
std::optional<std::string> keyAccount(CleanupEngine engine);

// The cloud engines, in the order the key store visits them.
inline const std::vector<CleanupEngine> cloudProviders{CleanupEngine::claude,
                                                       CleanupEngine::openai};

// The rows of the engine picker: `cloud` when it is a cloud engine (else Claude), then
// on-device, then off.
std::vector<CleanupEngine> choices(CleanupEngine cloud);
