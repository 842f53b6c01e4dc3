#include "Dictation/speech/ModelCatalog.h"

#include <nlohmann/json.hpp>
#include <set>

namespace ModelCatalog {

bool isDigest(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool isFileName(std::string_view id) {
    constexpr std::string_view allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
    return !id.empty() && id.size() <= 250 && id.front() != '.' &&
           id.find_first_not_of(allowed) == std::string_view::npos;
}

std::optional<std::vector<WhisperModel>> parse(const std::string& text, std::string& error) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array()) {
        error = "not a JSON array";
        return std::nullopt;
    }
    if (json.empty()) {
        error = "no models";
        return std::nullopt;
    }
    std::vector<WhisperModel> models;
    std::set<std::string> ids;
    for (const auto& entry : json) {
        if (!entry.is_object()) {
            error = "an entry is not an object";
            return std::nullopt;
        }
        const auto field = [&](const char* key) -> std::optional<std::string> {
            const auto it = entry.find(key);
            if (it == entry.end() || !it->is_string()) {
                return std::nullopt;
            }
            return it->get<std::string>();
        };
        const auto id = field("id");
        const auto name = field("name");
        const auto sha256 = field("sha256");
        const auto size = entry.find("size");
        if (!id || !name || !sha256 || size == entry.end() || !size->is_number_integer()) {
            error = "an entry lacks id, name, sha256 or size";
            return std::nullopt;
        }
        WhisperModel model{*id, *name, *sha256, size->get<std::int64_t>()};
        if (!isFileName(model.id) || !ids.insert(model.id).second) {
            error = "bad or repeated id \"" + model.id + "\"";
            return std::nullopt;
        }
        if (!isDigest(model.sha256)) {
            error = "the sha256 of " + model.id + " is not 64 lowercase hexadecimal digits";
            return std::nullopt;
        }
        if (model.size <= 0) {
            error = "the size of " + model.id + " is not positive";
            return std::nullopt;
        }
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace ModelCatalog
