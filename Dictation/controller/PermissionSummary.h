#pragma once

#include <string>

class Permissions;

// "mic=… accessibility=… inputMonitoring=…" from three live checks.
std::string permissionSummary(Permissions& permissions);
// Microphone, Accessibility and Input Monitoring are all granted (three live checks).
bool allPermissionsGranted(Permissions& permissions);
