#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The OpenAI Responses API formats: the request of a cleanup and the reading of a reply.
namespace OpenAIResponses {

inline constexpr std::string_view model = "gpt-6-luna";
// The public default; the application may override the host from its configuration.
inline constexpr std::string_view endpoint = "https://api.openai.com/v1/responses";

// "Authorization": "Bearer " + key, "Content-Type": "application/json".
std::map<std::string, std::string> headers(std::string_view key);
// Compact JSON, keys in ascending order: input, instructions, max_output_tokens, model,
// reasoning {"effort": "none"}, store false.
std::string requestBody(std::string_view raw);

// The text of a completed reply: its "output_text" parts joined and trimmed (possibly empty);
// nothing when the body is not a completed reply or holds a refusal.
std::optional<std::string> parseResponse(std::string_view data);
// Whether the reply stopped at its output limit ("incomplete_details": {"reason":
// "max_output_tokens"}).
bool isCutOff(std::string_view data);
// A short reason for the log, made of letters, digits, "_", "." and "-" only: "error:<code>",
// "incomplete:<reason>", "refusal", "status:<status>" or "unparsed".
std::string failureReason(const std::optional<std::string>& data);

}  // namespace OpenAIResponses
