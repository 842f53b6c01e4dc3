#include "Dictation/platform/linux/wayland/DesktopPermissions.h"

#include "Dictation/platform/Workspace.h"

void DesktopPermissions::openSettings(PermissionPage) {
    workspace_.open(settingsUrl_);
}
