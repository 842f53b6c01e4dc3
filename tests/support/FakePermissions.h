#pragma once

#include <vector>

#include "Dictation/platform/Permissions.h"

// Permissions for unit tests. Only these fakes ever deny: on a real X server every permission is
// granted. A microphone request moves notDetermined to `microphoneAnswer`.
class FakePermissions final : public Permissions {
  public:
    MicrophoneStatus microphoneStatus() override { return microphone; }
    void requestMicrophone() override {
        ++microphoneRequests;
        if (microphone == MicrophoneStatus::notDetermined) {
            microphone = microphoneAnswer;
        }
    }
    bool accessibilityTrusted() override { return accessibility; }
    bool accessibilityTrustedWithPrompt() override {
        ++accessibilityPrompts;
        return accessibility;
    }
    bool inputMonitoringGranted() override { return inputMonitoring; }
    bool requestInputMonitoring() override {
        ++inputMonitoringRequests;
        return inputMonitoring;
    }
    void openSettings(PermissionPage page) override { openedPages.push_back(page); }
    bool pasteKeysFromDesktop() override { return keysFromDesktop; }
    std::vector<std::string> desktopLimits() override { return limits; }

    MicrophoneStatus microphone = MicrophoneStatus::authorized;
    MicrophoneStatus microphoneAnswer = MicrophoneStatus::authorized;
    bool accessibility = true;
    bool inputMonitoring = true;
    bool keysFromDesktop = false;
    int microphoneRequests = 0;
    int accessibilityPrompts = 0;
    int inputMonitoringRequests = 0;
    std::vector<PermissionPage> openedPages;
    std::vector<std::string> limits;
};
