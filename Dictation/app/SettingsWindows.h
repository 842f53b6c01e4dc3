#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class APIKeyStore;
class DictationController;
class LocalModelSource;
class LoginItem;
class MainQueue;
class ModelStore;
class PreferenceStore;
class SettingsController;
class Startup;
class ThisApplication;
class Workspace;

// The settings window and the cleanup problem report on the running application. The settings
// model's controller and login item are made here, so that the onboarding's hotkeys window can
// share them. Main thread only; every member lives for the whole run.
struct SettingsWindows {
    MainQueue& main;
    PreferenceStore& prefs;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<Startup> startup;
    std::shared_ptr<APIKeyStore> keys;
    ModelStore& models;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<ThisApplication> thisApplication;
    std::shared_ptr<LocalModelSource> localModel;
    // Where the live preview shows on this desktop when it is not a bubble, for Settings.
    std::optional<std::string> previewPlace;
    // What the user needs to know about the hotkeys on this desktop ("" for nothing).
    std::string hotkeyNote;

    // The controller as the settings windows see it; its report action queues report().
    std::shared_ptr<SettingsController> controller() const;
    // The XDG autostart entry of the running program.
    static std::shared_ptr<LoginItem> loginItem();
    // The content of the "settings" window: a new settings model and its view.
    std::unique_ptr<QWidget> settings() const;
    // The cleanup problem report: the alert, then the mail draft. Call it on the main queue
    // (the menu closes first).
    void report() const;
};
