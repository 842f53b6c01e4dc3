#include "Dictation/platform/linux/wayland/DesktopPermissions.h"

#include "Dictation/platform/Workspace.h"
#include "DictationKit/PlatformBackends.h"

void DesktopPermissions::openSettings(PermissionPage) {
    workspace_.open(settingsUrl_);
}

std::vector<std::string> DesktopPermissions::desktopLimits() {
    std::vector<std::string> limits = grants_.limits;
    if (const std::string refusal = grants_.keysRefusal(); !refusal.empty()) {
        limits.push_back(PlatformBackends::label(PlatformBackends::Concern::keys) + ": " + refusal);
    }
    return limits;
}
