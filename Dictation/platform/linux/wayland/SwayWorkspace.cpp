#include "Dictation/platform/linux/wayland/SwayWorkspace.h"

#include "Dictation/platform/linux/wayland/SwayIpc.h"
#include "Dictation/platform/linux/wayland/SwayTree.h"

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
    return SwayTree::focusedWindow(*tree);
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
    return tree && SwayTree::hasWindowOf(*tree, pid);
}

bool SwayWorkspace::open(const std::string& urlOrPath) {
    return opener_ && opener_->open(urlOrPath);
}
