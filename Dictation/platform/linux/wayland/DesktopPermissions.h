#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Dictation/platform/Permissions.h"

class Workspace;

// The grants on a desktop whose backends were chosen for it (a Wayland session): there are no
// prompts of ours, so Accessibility (may post keys) is whether the key-posting backend can post
// now (a desktop portal's keyboard is granted or declined by the user, and can go away) and
// Input Monitoring (may watch keys) whether a hotkey backend was found; the microphone is always
// authorized. What the desktop cannot do is listed with its reason. The settings pages all open
// the permissions section of the README.
class DesktopPermissions final : public Permissions {
  public:
    struct Grants {
        // Whether keys can be posted at this moment; cheap, called from any thread.
        std::function<bool()> keys = [] { return false; };
        bool hotkeys = false;
        std::vector<std::string> limits;
        // Why the key-posting backend refused the keys ("" when it did not), listed as a limit.
        std::function<std::string()> keysRefusal = [] { return std::string(); };
    };

    DesktopPermissions(Workspace& workspace, std::string settingsUrl, Grants grants)
        : workspace_(workspace), settingsUrl_(std::move(settingsUrl)), grants_(std::move(grants)) {}

    MicrophoneStatus microphoneStatus() override { return MicrophoneStatus::authorized; }
    void requestMicrophone() override {}
    bool accessibilityTrusted() override { return grants_.keys(); }
    bool accessibilityTrustedWithPrompt() override { return grants_.keys(); }
    bool inputMonitoringGranted() override { return grants_.hotkeys; }
    bool requestInputMonitoring() override { return grants_.hotkeys; }
    void openSettings(PermissionPage page) override;
    bool pasteKeysFromDesktop() override { return true; }
    std::vector<std::string> desktopLimits() override;

  private:
    Workspace& workspace_;
    std::string settingsUrl_;
    Grants grants_;
};
