#include "DictationKit/Cleanup.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "DictationKit/Text.h"

namespace Cleanup {

namespace {

using nlohmann::json;

const Text::Regex& tagPattern() {
    static const Text::Regex pattern(transcriptTag, Text::Regex::caseInsensitive);
    return pattern;
}

// Parses a reply body; nothing when it is too large or not JSON.
std::optional<json> parseJSON(std::string_view data) {
    if (data.size() > maxReplyBytes) {
        return std::nullopt;
    }
    json value = json::parse(data, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// An optional string member: absent or null gives nothing; a value of another type fails.
bool optionalString(const json& object, const char* key, std::optional<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::string userMessage(std::string_view raw) {
    return "<transcript>" + tagPattern().replace(raw, "") + "</transcript>";
}

std::int64_t maxTokens(std::string_view raw) {
    const auto n = static_cast<std::int64_t>(Text::length(raw));
    return std::max<std::int64_t>(64, 2 * ((n + 3) / 4));
}

std::string requestBody(std::string_view raw) {
    const json body = {
        {"max_tokens", maxTokens(raw)},
        {"messages", json::array({{{"content", userMessage(raw)}, {"role", "user"}}})},
        {"model", model},
        {"system", systemPrompt},
        {"thinking", {{"type", "disabled"}}},
    };
    // Invalid UTF-8 in a transcript is written as U+FFFD, so serialising never fails.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::map<std::string, std::string> headers(std::string_view key) {
    return {{"x-api-key", std::string(key)},
            {"anthropic-version", std::string(apiVersion)},
            {"content-type", "application/json"}};
}

std::optional<Response> decodeResponse(std::string_view data) {
    const std::optional<json> value = parseJSON(data);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    Response response;
    if (!optionalString(*value, "stop_reason", response.stop_reason)) {
        return std::nullopt;
    }
    const auto content = value->find("content");
    if (content == value->end() || !content->is_array()) {
        return std::nullopt;
    }
    for (const json& item : *content) {
        if (!item.is_object()) {
            return std::nullopt;
        }
        const auto type = item.find("type");
        if (type == item.end() || !type->is_string()) {
            return std::nullopt;
        }
        Block block{type->get<std::string>(), std::nullopt};
        if (!optionalString(item, "text", block.text)) {
            return std::nullopt;
        }
        response.content.push_back(std::move(block));
    }
    return response;
}

std::optional<std::string> parseResponse(std::string_view data) {
    const std::optional<Response> response = decodeResponse(data);
    if (!response) {
        return std::nullopt;
    }
    if (response->stop_reason == "max_tokens" || response->stop_reason == "refusal") {
        return std::nullopt;
    }
    std::string text;
    for (const Block& block : response->content) {
        if (block.type == "text" && block.text) {
            text += *block.text;
        }
    }
    return Text::trim(text);
}

bool isCutOff(std::string_view data) {
    const std::optional<json> value = parseJSON(data);
    if (!value || !value->is_object()) {
        return false;
    }
    std::optional<std::string> stopReason;
    return optionalString(*value, "stop_reason", stopReason) && stopReason == "max_tokens";
}

std::int64_t estimatedTokens(std::string_view text) {
    return (static_cast<std::int64_t>(Text::length(text)) + 2) / 3;
}

std::int64_t onDeviceTokens(std::string_view raw) {
    return estimatedTokens(systemPrompt) + estimatedTokens(userMessage(raw)) + maxTokens(raw);
}

bool fitsOnDevice(std::string_view raw, std::int64_t context) {
    if (static_cast<std::int64_t>(Text::length(raw)) > onDeviceMaxChars) {
        return false;
    }
    return onDeviceTokens(raw) <= context - onDeviceMargin;
}

}  // namespace Cleanup
