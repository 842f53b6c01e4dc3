#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "DictationKit/CleanupEngine.h"

class APIKeyStore;
class DictationController;
class LoginItem;
class MainQueue;
class Permissions;
class PreferenceStore;
class SettingsController;
class Startup;

// The contents of the three onboarding windows on the running application: the first-run key
// window on the controller's engine switch and the key store, the hotkeys window on a fresh
// settings model, the permissions window on the permission services and the dictation key's
// monitor. Each call makes a new view; the window registry calls it once per window.
struct OnboardingWindows {
    MainQueue& main;
    PreferenceStore& prefs;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<Startup> startup;
    std::shared_ptr<APIKeyStore> keys;
    std::shared_ptr<Permissions> permissions;
    // The settings model's view of the controller, and the login item it reads.
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<LoginItem> loginItem;

    std::unique_ptr<QWidget> firstRunKey(CleanupEngine engine) const;
    std::unique_ptr<QWidget> hotkeys() const;
    std::unique_ptr<QWidget> permissionsView() const;
};
