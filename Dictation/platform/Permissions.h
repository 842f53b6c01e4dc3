#pragma once

#include <optional>
#include <string>
#include <vector>

// Microphone access as the system reports it. Callers treat denied and restricted alike.
enum class MicrophoneStatus { authorized, denied, restricted, notDetermined };

// The pages where the user grants each permission.
enum class PermissionPage { microphone, accessibility, inputMonitoring };

// The three grants this system needs: the microphone, Accessibility (may post keys into other
// applications) and Input Monitoring (may watch the keyboard). Checks are cheap: no round trip to
// a server on each call.
class Permissions {
  public:
    virtual ~Permissions() = default;
    virtual MicrophoneStatus microphoneStatus() = 0;
    // Asks for microphone access; the answer shows in a later microphoneStatus().
    virtual void requestMicrophone() = 0;
    virtual bool accessibilityTrusted() = 0;
    // The same answer, and where the system has one, its prompt that leads to the setting.
    virtual bool accessibilityTrustedWithPrompt() = 0;
    virtual bool inputMonitoringGranted() = 0;
    // Asks for Input Monitoring; whether it is granted now.
    virtual bool requestInputMonitoring() = 0;
    // Sends the user to the setting of that permission.
    virtual void openSettings(PermissionPage page) = 0;
    // Whether the paste keys are the desktop's to give (a desktop that asks the user itself, or
    // has no way to type them) rather than a permission the user turns on in Settings: without
    // them a dictation is copied with "press Ctrl+V" instead of naming the permission.
    virtual bool pasteKeysFromDesktop() { return false; }
    // What this desktop cannot do for the system, one line each with its reason ("Paste keys:
    // …"); empty where it can do everything.
    virtual std::vector<std::string> desktopLimits() { return {}; }
};
