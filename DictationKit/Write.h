#pragma once

// Write mode: the user speaks an instruction and a cloud model writes the text asked for. This
// holds the prompt, the request bodies and the tidying of the reply before it is pasted.

#include <cstdint>
#include <string>
#include <string_view>

#include "DictationKit/HotkeyMode.h"

namespace Write {

// The time limit of a Write request, in seconds.
inline constexpr double timeout = 20.0;
inline constexpr std::int64_t maxTokens = 1024;
// The status text while a Write request runs.
inline constexpr std::string_view bubbleText = "Writing\u2026";
// How long a Write notice stays up, in seconds.
inline constexpr double noticeSeconds = 4.0;

// The Write prompt.
std::string_view systemPrompt();
// The Write prompt for `write`, the cleanup prompt for `dictate`.
std::string_view systemPrompt(HotkeyMode mode);

// The instruction trimmed of white space and line breaks (no tags, unlike cleanup).
std::string userMessage(std::string_view raw);
// For `write` the Anthropic Write body; for `dictate` Cleanup::requestBody(raw).
std::string anthropicBody(HotkeyMode mode, std::string_view raw);
// For `write` the OpenAI Write body; for `dictate` OpenAIResponses::requestBody(raw).
std::string openAIBody(HotkeyMode mode, std::string_view raw);

// The reply tidied for pasting: line breaks unified, trailing blanks gone, a code fence or
// surrounding quotes removed, signature placeholders dropped, runs of blank lines shortened.
std::string finalText(std::string_view reply);

}  // namespace Write
