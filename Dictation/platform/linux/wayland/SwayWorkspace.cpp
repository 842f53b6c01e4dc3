#include "Dictation/platform/linux/wayland/SwayWorkspace.h"

#include <functional>

#include "Dictation/platform/linux/wayland/SwayIpc.h"

namespace {

// Calls `visit` for every node of the tree until it returns true; whether one did.
bool anyNode(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& visit) {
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

// A window (a view) rather than a container: it has a process.
bool isView(const nlohmann::json& node) {
    return node.contains("pid") && node["pid"].is_number_integer();
}

std::optional<std::string> identifier(const nlohmann::json& view) {
    if (const auto appId = view.find("app_id"); appId != view.end() && appId->is_string()) {
        return appId->get<std::string>();
    }
    if (const auto props = view.find("window_properties"); props != view.end()) {
        if (const auto cls = props->find("class"); cls != props->end() && cls->is_string()) {
            return cls->get<std::string>();
        }
    }
    return std::nullopt;
}

}  // namespace

SwayWorkspace::SwayWorkspace(std::shared_ptr<Workspace> opener, std::string socketPath)
    : opener_(std::move(opener)),
      socketPath_(socketPath.empty() ? SwayIpc::socketFromEnvironment() : std::move(socketPath)) {}

SwayWorkspace::~SwayWorkspace() = default;

SwayIpc* SwayWorkspace::connection() {
    if (!ipc_ || !ipc_->connected()) {
        ipc_ = std::make_unique<SwayIpc>(socketPath_);
    }
    return ipc_->connected() ? ipc_.get() : nullptr;
}

std::optional<FocusTarget> SwayWorkspace::frontmostApplication() {
    std::lock_guard lock(mutex_);
    SwayIpc* ipc = connection();
    if (ipc == nullptr) {
        return std::nullopt;
    }
    const auto tree = ipc->request(SwayIpc::Type::getTree, "");
    if (!tree) {
        ipc_.reset();
        return std::nullopt;
    }
    std::optional<FocusTarget> found;
    anyNode(*tree, [&](const nlohmann::json& node) {
        if (!node.value("focused", false) || !isView(node)) {
            return false;
        }
        found = FocusTarget{node["pid"].get<std::int32_t>(), identifier(node)};
        return true;
    });
    return found;
}

bool SwayWorkspace::activate(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    SwayIpc* ipc = connection();
    return ipc != nullptr && pid > 0 && ipc->run("[pid=" + std::to_string(pid) + "] focus");
}

bool SwayWorkspace::hasApplication(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    SwayIpc* ipc = connection();
    if (ipc == nullptr || pid <= 0) {
        return false;
    }
    const auto tree = ipc->request(SwayIpc::Type::getTree, "");
    return tree && anyNode(*tree, [&](const nlohmann::json& node) {
               return isView(node) && node["pid"].get<std::int32_t>() == pid;
           });
}

bool SwayWorkspace::open(const std::string& urlOrPath) {
    return opener_ && opener_->open(urlOrPath);
}
