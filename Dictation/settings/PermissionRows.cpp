#include "Dictation/settings/PermissionRows.h"

#include "DictationKit/PlatformWords.h"

namespace PermissionRows {

namespace {

bool refused(MicrophoneStatus status) {
    return status == MicrophoneStatus::denied || status == MicrophoneStatus::restricted;
}

std::string buttonTitle(bool granted) {
    return granted ? "Open Settings" : "Grant\u2026";
}

}  // namespace

std::string headline(const std::string& app) {
    return app + " needs these permissions";
}

std::vector<Shown> rows(const States& states, const std::string& app) {
    const bool microphone = states.microphone == MicrophoneStatus::authorized;
    const bool accessibility = states.accessibilityTrusted || states.hotkeyLive;
    const bool inputMonitoring = states.inputMonitoringGranted || states.hotkeyLive;
    const bool denied = refused(states.microphone);
    const PlatformWords& words = PlatformWords::here();
    return {
        {Row::microphone, microphone,
         denied ? "Microphone: access denied, turn " + app + " on in Settings" : "Microphone",
         denied ? "Open Microphone Settings" : buttonTitle(microphone)},
        {Row::accessibility, accessibility,
         std::string(words.pastePermissionRow) + " (hotkey + paste)", buttonTitle(accessibility)},
        {Row::inputMonitoring, inputMonitoring, std::string(words.keyboardPermission) + " (hotkey)",
         buttonTitle(inputMonitoring)},
    };
}

std::string hint(const std::string& hotkeyLabel, bool hotkeyLive) {
    return "Hold " + hotkeyLabel + ", talk, release. " +
           (hotkeyLive ? "Hotkey is live."
                       : "The hotkey starts within a second of the grants; no relaunch needed.");
}

Action action(Row row, MicrophoneStatus microphone) {
    Action a;
    switch (row) {
        case Row::microphone:
            if (microphone == MicrophoneStatus::notDetermined) {
                a.requestMicrophone = true;
            } else {
                a.openPage = true;
                a.page = PermissionPage::microphone;
            }
            break;
        case Row::accessibility:
            a.promptAccessibility = true;
            a.startHotkey = true;
            a.openPage = true;
            a.page = PermissionPage::accessibility;
            break;
        case Row::inputMonitoring:
            a.requestInputMonitoring = true;
            a.startHotkey = true;
            a.openPage = true;
            a.page = PermissionPage::inputMonitoring;
            break;
    }
    return a;
}

}  // namespace PermissionRows
