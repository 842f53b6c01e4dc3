#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dictation/platform/Permissions.h"

class Workspace;
class XConnection;

// Linux desktops have no permission prompts. The microphone is always authorized (a missing
// sound server makes the recorder's start fail instead); Accessibility means the display offers
// XTEST (keys can be posted) and Input Monitoring that it offers XInput 2.1 or later (keys can be
// watched). Both are asked once per X connection and cached; a request asks again. The settings
// pages all open the permissions section of the README.
class X11Permissions final : public Permissions {
  public:
    // `display` empty: $DISPLAY.
    X11Permissions(Workspace& workspace, std::string settingsUrl, std::string display = {});
    ~X11Permissions() override;

    MicrophoneStatus microphoneStatus() override { return MicrophoneStatus::authorized; }
    void requestMicrophone() override {}
    bool accessibilityTrusted() override;
    bool accessibilityTrustedWithPrompt() override;
    bool inputMonitoringGranted() override;
    bool requestInputMonitoring() override;
    void openSettings(PermissionPage page) override;

  private:
    struct Grants {
        bool xtest = false;
        bool xinput = false;
    };
    Grants grants(bool askAgain);

    Workspace& workspace_;
    std::string settingsUrl_;
    std::string display_;
    std::mutex mutex_;
    std::unique_ptr<XConnection> conn_;
    std::optional<Grants> cached_;
};
