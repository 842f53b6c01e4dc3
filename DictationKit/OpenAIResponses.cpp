#include "DictationKit/OpenAIResponses.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"

namespace OpenAIResponses {

namespace {

using nlohmann::json;

std::optional<json> parseObject(std::string_view data) {
    if (data.size() > Cleanup::maxReplyBytes) {
        return std::nullopt;
    }
    json value = json::parse(data, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// The member `key` of `object` when it is an object holding it.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isString(const json* value, std::string_view text) {
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool isArrayOfObjects(const json* value) {
    if (!value || !value->is_array()) {
        return false;
    }
    for (const json& item : *value) {
        if (!item.is_object()) {
            return false;
        }
    }
    return true;
}

// A value made safe for the log: a non-empty string cut to its first 40 characters, keeping
// only letters, digits, "_", "." and "-". Nothing when no such character is left.
std::optional<std::string> madeSafe(const json* value) {
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    std::string safe;
    std::size_t count = 0;
    for (const std::string& c : Text::characters(value->get_ref<const std::string&>())) {
        if (count++ == 40) {
            break;
        }
        const char32_t first = Text::decode(c).front();
        if (Text::isLetter(first) || Text::isDigit(first) || first == '_' || first == '.' ||
            first == '-') {
            safe += c;
        }
    }
    if (safe.empty()) {
        return std::nullopt;
    }
    return safe;
}

}  // namespace

std::map<std::string, std::string> headers(std::string_view key) {
    return {{"Authorization", "Bearer " + std::string(key)}, {"Content-Type", "application/json"}};
}

std::string requestBody(std::string_view raw) {
    const json body = {
        {"input", Cleanup::userMessage(raw)},
        {"instructions", Cleanup::systemPrompt},
        {"max_output_tokens", Cleanup::maxTokens(raw)},
        {"model", model},
        {"reasoning", {{"effort", "none"}}},
        {"store", false},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> parseResponse(std::string_view data) {
    const std::optional<json> reply = parseObject(data);
    if (!reply || !isString(member(*reply, "status"), "completed")) {
        return std::nullopt;
    }
    const json* output = member(*reply, "output");
    if (!isArrayOfObjects(output)) {
        return std::nullopt;
    }
    std::vector<const json*> parts;
    for (const json& item : *output) {
        const json* content = member(item, "content");
        if (isString(member(item, "type"), "message") && isArrayOfObjects(content)) {
            for (const json& part : *content) {
                parts.push_back(&part);
            }
        }
    }
    std::string text;
    for (const json* part : parts) {
        if (isString(member(*part, "type"), "refusal")) {
            return std::nullopt;
        }
        const json* partText = member(*part, "text");
        if (isString(member(*part, "type"), "output_text") && partText && partText->is_string()) {
            text += partText->get_ref<const std::string&>();
        }
    }
    return Text::trim(text);
}

bool isCutOff(std::string_view data) {
    const std::optional<json> reply = parseObject(data);
    if (!reply) {
        return false;
    }
    const json* details = member(*reply, "incomplete_details");
    return details && details->is_object() &&
           isString(member(*details, "reason"), "max_output_tokens");
}

std::string failureReason(const std::optional<std::string>& data) {
    const std::optional<json> reply = data ? parseObject(*data) : std::nullopt;
    if (!reply) {
        return "unparsed";
    }
    if (const json* error = member(*reply, "error"); error && error->is_object()) {
        std::optional<std::string> code = madeSafe(member(*error, "code"));
        if (!code) {
            code = madeSafe(member(*error, "type"));
        }
        if (code) {
            return "error:" + *code;
        }
    }
    if (const json* details = member(*reply, "incomplete_details");
        details && details->is_object()) {
        if (const std::optional<std::string> reason = madeSafe(member(*details, "reason"))) {
            return "incomplete:" + *reason;
        }
    }
    if (const json* output = member(*reply, "output"); output && output->is_array()) {
        for (const json& item : *output) {
            const json* content = member(item, "content");
            if (!content || !content->is_array()) {
                continue;
            }
            for (const json& part : *content) {
                if (isString(member(part, "type"), "refusal")) {
                    return "refusal";
                }
            }
        }
    }
    if (const std::optional<std::string> status = madeSafe(member(*reply, "status"))) {
        return "status:" + *status;
    }
    return "unparsed";
}

}  // namespace OpenAIResponses
