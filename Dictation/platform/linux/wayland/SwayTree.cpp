#include "Dictation/platform/linux/wayland/SwayTree.h"

#include <functional>
#include <string>

namespace SwayTree {
namespace {

// Calls `visit` for every node of the tree until it returns true; whether one did.
bool anyNode(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& visit) {
    if (!node.is_object()) {
        return false;
    }
    if (visit(node)) {
        return true;
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        const auto children = node.find(key);
        if (children == node.end() || !children->is_array()) {
            continue;
        }
        for (const auto& child : *children) {
            if (anyNode(child, visit)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::int32_t> pidOf(const nlohmann::json& node) {
    const auto pid = node.find("pid");
    if (pid == node.end() || !pid->is_number_integer()) {
        return std::nullopt;
    }
    return pid->get<std::int32_t>();
}

std::optional<std::string> identifier(const nlohmann::json& window) {
    if (const auto appId = window.find("app_id"); appId != window.end() && appId->is_string()) {
        return appId->get<std::string>();
    }
    if (const auto props = window.find("window_properties");
        props != window.end() && props->is_object()) {
        if (const auto cls = props->find("class"); cls != props->end() && cls->is_string()) {
            return cls->get<std::string>();
        }
    }
    return std::nullopt;
}

std::optional<Rect> rectOf(const nlohmann::json& node) {
    const auto rect = node.find("rect");
    if (rect == node.end() || !rect->is_object()) {
        return std::nullopt;
    }
    Rect r;
    for (auto [key, field] : {std::pair{"x", &r.x}, std::pair{"y", &r.y},
                              std::pair{"width", &r.width}, std::pair{"height", &r.height}}) {
        const auto value = rect->find(key);
        if (value == rect->end() || !value->is_number_integer()) {
            return std::nullopt;
        }
        *field = value->get<int>();
    }
    return r;
}

bool isOutput(const nlohmann::json& node) {
    return node.is_object() && node.value("type", "") == "output" &&
           node.value("name", "") != "__i3";
}

}  // namespace

std::optional<FocusedArea> focusedArea(const nlohmann::json& tree) {
    if (!tree.is_object() || !tree.contains("nodes") || !tree["nodes"].is_array()) {
        return std::nullopt;
    }
    std::optional<FocusedArea> first;
    for (const auto& output : tree["nodes"]) {
        const auto outputRect = isOutput(output) ? rectOf(output) : std::nullopt;
        if (!outputRect) {
            continue;
        }
        if (!first) {
            first = FocusedArea{*outputRect, std::nullopt};
        }
        const nlohmann::json* focused = nullptr;
        anyNode(output, [&](const nlohmann::json& node) {
            if (node.value("focused", false)) {
                focused = &node;
            }
            return focused != nullptr;
        });
        if (focused != nullptr) {
            return FocusedArea{*outputRect, pidOf(*focused) ? rectOf(*focused) : std::nullopt};
        }
    }
    return first;
}

std::optional<FocusTarget> focusedWindow(const nlohmann::json& tree) {
    std::optional<FocusTarget> found;
    anyNode(tree, [&](const nlohmann::json& node) {
        const auto pid = pidOf(node);
        if (!pid || !node.value("focused", false)) {
            return false;
        }
        found = FocusTarget{*pid, identifier(node)};
        return true;
    });
    return found;
}

bool hasWindowOf(const nlohmann::json& tree, std::int32_t pid) {
    return anyNode(tree, [&](const nlohmann::json& node) { return pidOf(node) == pid; });
}

}  // namespace SwayTree
