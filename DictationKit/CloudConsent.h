#pragma once

#include <string>
#include <utility>

#include "DictationKit/CleanupEngine.h"

// The user's one-time confirmation of a cloud engine, kept as a boolean preference per engine.
namespace CloudConsent {

// The answer to the consent dialog.
enum class Choice { continue_, onDevice, off };

// "continue", "onDevice", "off".
std::string rawValue(Choice choice);

// The preference that records a confirmed engine: "claudeConfirmed", "openaiConfirmed".
std::string prefKey(CleanupEngine engine);
// The value that preference takes when it is first created: true only for claude.
bool initial(CleanupEngine engine);
// The engine to select and whether `provider` is now confirmed.
std::pair<CleanupEngine, bool> apply(Choice choice, CleanupEngine provider);

}  // namespace CloudConsent
