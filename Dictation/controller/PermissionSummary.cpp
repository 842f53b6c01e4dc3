#include "Dictation/controller/PermissionSummary.h"

#include "Dictation/platform/Permissions.h"

namespace {

std::string text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::string permissionSummary(Permissions& permissions) {
    return "mic=" + text(permissions.microphoneStatus() == MicrophoneStatus::authorized) +
           " accessibility=" + text(permissions.accessibilityTrusted()) +
           " inputMonitoring=" + text(permissions.inputMonitoringGranted());
}

bool allPermissionsGranted(Permissions& permissions) {
    return permissions.microphoneStatus() == MicrophoneStatus::authorized &&
           permissions.accessibilityTrusted() && permissions.inputMonitoringGranted();
}
