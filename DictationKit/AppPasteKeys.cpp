#include "DictationKit/AppPasteKeys.h"

#include <set>

#include "DictationKit/PasteApps.h"

namespace AppPasteKeys {

namespace {

using json = nlohmann::json;

json objectOr(const std::optional<json>& stored) {
    return stored && stored->is_object() ? *stored : json::object();
}

std::optional<Recent> entry(const json& item) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto app = item.find("app");
    const auto keys = item.find("keys");
    if (app == item.end() || !app->is_string() || app->get<std::string>().empty() ||
        keys == item.end() || !keys->is_string()) {
        return std::nullopt;
    }
    const auto setting = fromRaw<PasteKeys>(keys->get<std::string>());
    const auto method = setting ? methodOf(*setting) : std::nullopt;
    if (!method) {
        return std::nullopt;
    }
    return Recent{app->get<std::string>(), *method};
}

json toJson(const Recent& recent) {
    return json{{"app", recent.appId}, {"keys", rawValue(keysOf(recent.keys))}};
}

}  // namespace

AppKeyChoices choices(const std::optional<json>& stored) {
    AppKeyChoices found;
    if (!stored || !stored->is_object()) {
        return found;
    }
    for (const auto& [id, value] : stored->items()) {
        const auto keys =
            value.is_string() ? fromRaw<PasteKeys>(value.get<std::string>()) : std::nullopt;
        if (keys && *keys != PasteKeys::auto_) {
            found[PasteApps::key(id)] = *keys;
        }
    }
    return found;
}

json chosen(const std::optional<json>& stored, const std::string& appId, PasteKeys keys) {
    const std::string id = PasteApps::key(appId);
    const json before = objectOr(stored);
    json result = json::object();
    for (const auto& [other, value] : before.items()) {
        if (PasteApps::key(other) != id) {
            result[other] = value;
        }
    }
    if (keys != PasteKeys::auto_ && !id.empty()) {
        result[id] = rawValue(keys);
    }
    return result;
}

std::vector<Recent> recent(const std::optional<json>& stored) {
    std::vector<Recent> list;
    if (!stored || !stored->is_array()) {
        return list;
    }
    std::set<std::string> seen;
    for (const json& item : *stored) {
        const auto found = entry(item);
        if (found && seen.insert(PasteApps::key(found->appId)).second) {
            list.push_back(*found);
        }
    }
    return list;
}

json recorded(const std::optional<json>& stored, const std::string& appId, PasteMethod method) {
    if (appId.empty()) {
        return stored && stored->is_array() ? *stored : json::array();
    }
    std::vector<Recent> list = recent(stored);
    const std::string id = PasteApps::key(appId);
    std::erase_if(list, [&](const Recent& r) { return PasteApps::key(r.appId) == id; });
    list.insert(list.begin(), Recent{appId, method});
    if (list.size() > recentLimit) {
        list.resize(recentLimit);
    }
    json result = json::array();
    for (const Recent& r : list) {
        result.push_back(toJson(r));
    }
    return result;
}

std::vector<Row> rows(const std::vector<Recent>& recentApps, const AppKeyChoices& chosenKeys) {
    std::vector<Row> list;
    std::set<std::string> listed;
    const auto choiceFor = [&](const std::string& id) {
        const auto it = chosenKeys.find(id);
        return it == chosenKeys.end() ? PasteKeys::auto_ : it->second;
    };
    for (const Recent& r : recentApps) {
        const std::string id = PasteApps::key(r.appId);
        if (listed.insert(id).second) {
            list.push_back(
                {r.appId, r.keys, pasteMethod(r.appId, PasteKeys::auto_), choiceFor(id)});
        }
    }
    for (const auto& [id, keys] : chosenKeys) {
        if (!listed.contains(id)) {
            list.push_back({id, std::nullopt, pasteMethod(id, PasteKeys::auto_), keys});
        }
    }
    return list;
}

bool choiceWanted(const std::optional<std::string>& appId, const PastePlan& plan) {
    return appId && !appId->empty() && plan.from == PasteKeysFrom::ordinary;
}

}  // namespace AppPasteKeys
