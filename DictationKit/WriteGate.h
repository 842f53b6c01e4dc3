#pragma once

#include <optional>
#include <string>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/WriteRefusal.h"

// Which provider Write mode uses, whether it may send, and what the user is told about it.
namespace WriteGate {

// openai when the chosen cloud provider is openai, else claude.
CleanupEngine provider(CleanupEngine cloud);
// noKey when the provider's key is absent; else notConfirmed when the provider is not confirmed.
std::optional<WriteRefusal> refusal(CleanupEngine provider, bool confirmed, bool keyAbsent);
// "Use OpenAI for Write mode?"
std::string confirmTitle(CleanupEngine engine);
// "Write mode sends your spoken instruction as text (never audio) to …"
std::string confirm(CleanupEngine engine);
// The Write mode caption of the settings window.
std::string caption(CleanupEngine engine);

}  // namespace WriteGate
