#include "Dictation/platform/linux/wayland/SwayFocusedArea.h"

#include "Dictation/platform/linux/wayland/SwayIpc.h"

std::optional<SwayTree::FocusedArea> swayFocusedArea(const std::string& socketPath) {
    SwayIpc ipc(socketPath.empty() ? SwayIpc::socketFromEnvironment() : socketPath);
    if (!ipc.connected()) {
        return std::nullopt;
    }
    const auto tree = ipc.request(SwayIpc::Type::getTree, "");
    if (!tree) {
        return std::nullopt;
    }
    return SwayTree::focusedArea(*tree);
}
