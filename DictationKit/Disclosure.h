#pragma once

#include <string>
#include <string_view>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/PlatformWords.h"

// What the user is told about where a transcript goes for each engine.
namespace Disclosure {

inline constexpr std::string_view claude =
    "Cleanup sends your transcript text to Anthropic (Claude) using your own API key, under your "
    "Anthropic account, to remove filler words and fix punctuation. It never adds content. If it "
    "fails or is slower than 3 s, your raw words are pasted. Turn it off anytime. Check important "
    "text.";
inline constexpr std::string_view openai =
    "Cleanup sends your transcript text to OpenAI using your own API key, under your OpenAI "
    "account, to remove filler words and fix punctuation. It never adds content. If it fails or "
    "is slower than 3 s, your raw words are pasted. Turn it off anytime. Check important text.";
inline const std::string onDevice =
    "Cleanup uses on-device AI (" + std::string(PlatformWords::here().onDeviceEngine) +
    ") to remove filler words and fix punctuation. It never adds content. If it's unsure or "
    "slower than 3 s, your raw words are pasted. Turn it off anytime. Check important text.";
inline constexpr std::string_view off = "Cleanup is off: your raw words are pasted.";
inline constexpr std::string_view onDeviceTitle = "On-device cleanup";
inline constexpr std::string_view checkImportant = "Check important text.";
inline constexpr std::string_view claudeConfirmTitle = "Use Claude for cleanup?";
inline constexpr std::string_view claudeConfirm =
    "Your transcript is sent to Anthropic using your key.";
inline constexpr std::string_view claudeContinue = "Continue";
inline constexpr std::string_view claudeUseOnDevice = "Use on-device instead";
inline constexpr std::string_view claudeOff = "Off";
inline constexpr std::string_view claudeNotConfirmed = "Claude not confirmed yet";
inline constexpr std::string_view anthropicPrivacy = "https://www.anthropic.com/legal/privacy";
inline constexpr std::string_view openaiPrivacy = "https://openai.com/enterprise-privacy/";

// The text of the engine's own name: claude, openai, onDevice or off.
std::string caption(CleanupEngine engine);
// openaiPrivacy for openai, anthropicPrivacy for every other engine.
std::string privacy(CleanupEngine engine);
// "Use Claude for cleanup?", "Use OpenAI for cleanup?", …
std::string confirmTitle(CleanupEngine engine);
// "Your transcript is sent to OpenAI using your key." (Anthropic for every other engine).
std::string confirm(CleanupEngine engine);
// "Claude not confirmed yet", "OpenAI not confirmed yet", …
std::string notConfirmed(CleanupEngine engine);

}  // namespace Disclosure
