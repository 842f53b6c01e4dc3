#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Dictation/controller/StartupServices.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"

class APIKeyStore;
class DictationController;
class SystemWake;
class ThisApplication;
class Transcriber;
class TranscriberLoader;

// The controller outside a single dictation: launch, the first-run check and the one-time
// set-up, keeping the hotkeys alive, loading, downloading and switching the Whisper model,
// keeping the on-device model warm, engine changes, the two cloud-consent dialogs' answers, the
// one-time on-device notice and the first-run key check. It works on the controller's fields
// and operations; everything runs on the main thread unless a step says otherwise.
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

    // Watches the controller's `engine` and `cloudProvider` (stored on every change) and
    // installs the controller's cloud confirmation as the key store's consent callback.
    static std::shared_ptr<Startup> create(Services services);
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // The display name, else "Talvex".
    static std::string applicationName();
    // "mic=… accessibility=… inputMonitoring=…" from three live checks.
    std::string permissionSummary();

    void launch();
    void runFirstRunCheck();
    void setUp();
    void startHotkeys();
    void loadModel();
    void switchModel(const std::string& id);
    void setEngine(CleanupEngine engine);
    void runKeyCheck();
    void showOnDeviceNotice();
    // Marks the engine as chosen with `reason` ("by the user") unless a choice is recorded.
    void markChosen(const std::string& reason);

    // The answers of the two consent dialogs for the cloud engine `e` (the dialog was queued
    // with the controller's `confirming` set).
    void cleanupDialogAnswered(CleanupEngine e, CloudConsent::Choice choice);
    void writeDialogAnswered(CleanupEngine e, bool continued);

    // The application terminates.
    void terminate();

  private:
    explicit Startup(Services services);
    void seedConsent();
    void chooseInitialEngine(bool anthropicKey);
    void openOnboardingKeyWindow();
    void openOnboardingHotkeysWindow();
    void seedWriteKey();
    void warmTick();
    void prewarmOnDevice(const std::optional<std::string>& reason);
    void keyCheckAnswered(bool claudeKey, bool openAIKey);
    bool allPermissionsGranted();
    void loaded(const std::string& id, std::shared_ptr<Transcriber> transcriber, std::int64_t ms);

    template <typename Action>
    void onMain(Action action);
    template <typename Action>
    std::shared_ptr<WorkItem> later(std::int64_t ms, Action action);
    std::function<void()> weakly(std::function<void(Startup&)> action);

    std::shared_ptr<DictationController> app_;
    std::shared_ptr<APIKeyStore> keys_;
    std::shared_ptr<ThisApplication> application_;
    std::shared_ptr<SystemWake> wake_;
    std::shared_ptr<StartupWindows> windows_;
    std::shared_ptr<ModelSource> models_;
    std::shared_ptr<TranscriberLoader> loader_;
    TaskQueue& userInitiated_;
    MainQueue& main_;
    Observable<CleanupEngine>::Subscription engineWatch_;
    Observable<CleanupEngine>::Subscription providerWatch_;
    // The models being downloaded (main queue only): a model chosen again while its download
    // runs is not downloaded twice.
    std::set<std::string> downloading_;
};
