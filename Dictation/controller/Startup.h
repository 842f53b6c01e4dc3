#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Dictation/controller/EngineChoice.h"
#include "Dictation/controller/ModelLoading.h"
#include "Dictation/controller/Onboarding.h"
#include "Dictation/controller/StartupServices.h"
#include "DictationKit/Dispatch.h"

class APIKeyStore;
class DictationController;
class SystemWake;
class ThisApplication;
class TranscriberLoader;

// The controller outside a single dictation: the launch, the one-time set-up (hotkeys, the
// model, keeping the on-device model warm) and the termination. The engine choice, the model
// loading and the onboarding are its pieces. Everything runs on the main thread.
class Startup : public std::enable_shared_from_this<Startup> {
  public:
    struct Services {
        std::shared_ptr<DictationController> app;
        std::shared_ptr<APIKeyStore> keys;
        // Activation before the on-device notice.
        std::shared_ptr<ThisApplication> application;
        // The machine's wake from sleep (the on-device model is warmed again).
        std::shared_ptr<SystemWake> wake;
        std::shared_ptr<StartupWindows> windows;
        std::shared_ptr<ModelSource> models;
        std::shared_ptr<TranscriberLoader> loader;
        // The global user-initiated queue: the first launch's secret-store check.
        TaskQueue& userInitiated;
    };

    static std::shared_ptr<Startup> create(Services services);
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // The display name, else "Talvex".
    static std::string applicationName();

    void launch();
    // Once: asks for the missing permissions, starts the hotkeys, warms the paster and the
    // on-device model, loads the model and opens the permissions window while one is missing.
    void setUp();
    // Starts the two hotkey monitors, retrying every second until the dictation key's starts.
    void startHotkeys();
    // The application terminates.
    void terminate();

    EngineChoice& engineChoice() { return *engine_; }
    ModelLoading& modelLoading() { return *models_; }
    Onboarding& onboarding() { return *onboarding_; }

    bool setUpDone() const { return setUpDone_; }
    bool consentSeeded() const { return consentSeeded_; }
    // A new start of the hotkeys is due.
    bool hotkeyRetrying() const { return hotkeyRetrying_; }

  private:
    explicit Startup(Services services);
    void consentWasSeeded();
    void warmTick();
    void prewarmOnDevice(const std::optional<std::string>& reason);

    std::shared_ptr<DictationController> app_;
    std::shared_ptr<APIKeyStore> keys_;
    std::shared_ptr<SystemWake> wake_;
    std::shared_ptr<StartupWindows> windows_;
    MainQueue& main_;
    std::shared_ptr<EngineChoice> engine_;
    std::shared_ptr<ModelLoading> models_;
    std::shared_ptr<Onboarding> onboarding_;
    bool setUpDone_ = false;
    bool consentSeeded_ = false;
    bool hotkeyRetrying_ = false;
    std::string lastPermissions_;
    std::shared_ptr<WorkItem> warmTimer_;
};
