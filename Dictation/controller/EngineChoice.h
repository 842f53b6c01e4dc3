#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Dictation/controller/StartupServices.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"

class APIKeyStore;
class DictationController;
class ThisApplication;

// The cleanup engine as chosen: the engine picked at the first launch, the Claude confirmation
// seeded once, the user's changes of engine, the answers of the two cloud-consent dialogs and
// the one-time on-device notice. The controller's `engine` and `cloudProvider` are stored on
// every change. Main thread unless a step says otherwise.
class EngineChoice : public std::enable_shared_from_this<EngineChoice> {
  public:
    struct Services {
        std::shared_ptr<DictationController> app;
        std::shared_ptr<APIKeyStore> keys;
        // Activation before the on-device notice.
        std::shared_ptr<ThisApplication> application;
        std::shared_ptr<StartupWindows> windows;
        // The global user-initiated queue: the first launch's secret-store check.
        TaskQueue& userInitiated;
        // Told once the Claude confirmation has been seeded at launch.
        std::function<void()> consentSeeded;
    };

    // Watches the controller's `engine` and `cloudProvider` and installs the controller's cloud
    // confirmation as the key store's consent callback.
    static std::shared_ptr<EngineChoice> create(Services services);
    EngineChoice(const EngineChoice&) = delete;
    EngineChoice& operator=(const EngineChoice&) = delete;

    // At launch: records whether the stored choice counts as made by the user, then seeds the
    // Claude confirmation for the stored engine, or first picks the engine once the secret store
    // tells whether an Anthropic key exists.
    void launch();
    void setEngine(CleanupEngine engine);
    // Marks the engine as chosen with `reason` ("by the user") unless a choice is recorded.
    void markChosen(const std::string& reason);
    // The answers of the two consent dialogs for the cloud engine `e` (the dialog was queued
    // with the controller's `confirming` set).
    void cleanupDialogAnswered(CleanupEngine e, CloudConsent::Choice choice);
    void writeDialogAnswered(CleanupEngine e, bool continued);
    // The on-device disclosure, once ever.
    void showOnDeviceNotice();

  private:
    explicit EngineChoice(Services services);
    void chooseInitialEngine(bool anthropicKey);
    void seedConsent();

    std::shared_ptr<DictationController> app_;
    std::shared_ptr<APIKeyStore> keys_;
    std::shared_ptr<ThisApplication> application_;
    std::shared_ptr<StartupWindows> windows_;
    TaskQueue& userInitiated_;
    std::function<void()> consentSeeded_;
    Observable<CleanupEngine>::Subscription engineWatch_;
    Observable<CleanupEngine>::Subscription providerWatch_;
};
