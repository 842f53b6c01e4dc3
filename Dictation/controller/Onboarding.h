#pragma once

#include <functional>
#include <memory>

#include "Dictation/controller/StartupServices.h"

class APIKeyStore;
class DictationController;
class EngineChoice;

// The first launch's windows, one after the other (the API key, then the hotkeys) until the
// set-up may run, and the first-run key check after it: the key window once while the engine
// needs a key that is missing, else the one-time on-device notice; both wait while the
// permissions window is open and a permission is still missing. Main thread unless a step says
// otherwise.
class Onboarding : public std::enable_shared_from_this<Onboarding> {
  public:
    struct Services {
        std::shared_ptr<DictationController> app;
        std::shared_ptr<APIKeyStore> keys;
        std::shared_ptr<StartupWindows> windows;
        std::shared_ptr<EngineChoice> engine;
        // The one-time set-up has run, and running it.
        std::function<bool()> setUpDone;
        std::function<void()> setUp;
    };

    static std::shared_ptr<Onboarding> create(Services services);
    Onboarding(const Onboarding&) = delete;
    Onboarding& operator=(const Onboarding&) = delete;

    // Opens the next onboarding window, or runs the set-up once none is due.
    void runFirstRunCheck();
    // Asks the secret store which keys exist and shows the key window or the notice when due.
    void runKeyCheck();

    // An onboarding window is open.
    bool isOpen() const { return open_; }
    // The key window has been shown (in the onboarding or by the key check).
    bool keyPromptShown() const { return keyPromptShown_; }
    // The key check waits for the permissions to be granted.
    bool waitingForPermissions() const { return waitingForPermissions_; }

  private:
    explicit Onboarding(Services services);
    void openKeyWindow();
    void openHotkeysWindow();
    void seedWriteKey();
    void keyCheckAnswered(bool claudeKey, bool openAIKey);

    std::shared_ptr<DictationController> app_;
    std::shared_ptr<APIKeyStore> keys_;
    std::shared_ptr<StartupWindows> windows_;
    std::shared_ptr<EngineChoice> engine_;
    std::function<bool()> setUpDone_;
    std::function<void()> setUp_;
    bool open_ = false;
    bool keyPromptShown_ = false;
    bool keyDueLogged_ = false;
    bool waitingForPermissions_ = false;
};
