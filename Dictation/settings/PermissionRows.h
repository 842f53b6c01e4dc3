#pragma once

#include <string>
#include <vector>

#include "Dictation/platform/Permissions.h"

// What the permissions window shows for the current grants: a headline, one row per
// permission and a hint about the hotkey.
namespace PermissionRows {

enum class Row { microphone, accessibility, inputMonitoring };

// The grants as read at one moment.
struct States {
    MicrophoneStatus microphone = MicrophoneStatus::notDetermined;
    bool accessibilityTrusted = false;
    bool inputMonitoringGranted = false;
    // The dictation key's monitor has its keyboard watch.
    bool hotkeyLive = false;
};

struct Shown {
    Row row;
    bool granted;
    std::string label;
    std::string buttonTitle;
    bool operator==(const Shown&) const = default;
};

// What pressing a row's button does, in this order.
struct Action {
    bool requestMicrophone = false;
    bool promptAccessibility = false;
    bool requestInputMonitoring = false;
    // Start the dictation key's monitor again.
    bool startHotkey = false;
    // The settings page to open, if any.
    bool openPage = false;
    PermissionPage page = PermissionPage::microphone;
    bool operator==(const Action&) const = default;
};

inline const std::string grantedMark = "\u2713";
inline const std::string deniedMark = "\u2717";

// app + " needs these permissions"
std::string headline(const std::string& app);

// The microphone, Accessibility and Input Monitoring rows. With a live hotkey the two keyboard
// rows count as granted whatever their own checks say.
std::vector<Shown> rows(const States& states, const std::string& app);

// "Hold <key>, talk, release. " + whether the hotkey is live.
std::string hint(const std::string& hotkeyLabel, bool hotkeyLive);

Action action(Row row, MicrophoneStatus microphone);

}  // namespace PermissionRows
