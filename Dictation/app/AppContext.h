#pragma once

#include <memory>
#include <string>

class APIKeyStore;
class Alerts;
class LocalModelSource;
class DictationController;
class MainQueue;
class ModelStore;
class Permissions;
class PreferenceStore;
class Startup;
class TaskQueue;
class ThisApplication;
class WindowRegistry;
class Workspace;

// What the application's windows work with: the running controller and its start-up, the stores
// and the platform. Every member lives for the whole run (until the event loop has ended).
struct AppContext {
    MainQueue& main;
    PreferenceStore& prefs;
    WindowRegistry& registry;
    // The global user-initiated queue.
    TaskQueue& userInitiated;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<Startup> startup;
    std::shared_ptr<APIKeyStore> keys;
    ModelStore& models;
    std::shared_ptr<Permissions> permissions;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<ThisApplication> thisApplication;
    Alerts& alerts;
    // The on-device engine's local model.
    std::shared_ptr<LocalModelSource> localModel;
    // What the user needs to know about the hotkeys on this desktop ("" for nothing).
    std::string hotkeyNote;
};
