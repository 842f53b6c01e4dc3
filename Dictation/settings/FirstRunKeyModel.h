#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/Observable.h"
#include "DictationKit/OnDeviceAvailability.h"

class APIKeyStore;

// The state and actions of one first-run key window ("Turn on cleanup"): the key being typed,
// the "Use OpenAI instead" switch, the save in progress and its failure. The engine is the
// controller's when the window was opened and stays fixed. Main thread only.
class FirstRunKeyModel : public std::enable_shared_from_this<FirstRunKeyModel> {
  public:
    struct Services {
        std::shared_ptr<APIKeyStore> keys;
        // The controller's engine switch (it asks for the cloud confirmation and shows the
        // on-device notice where due).
        std::function<void(CleanupEngine)> setEngine;
        // The controller's record of the user's engine choice, with the reason for the log.
        std::function<void(const std::string& reason)> markChosen;
        // The resolved availability of the on-device model.
        OnDeviceAvailability onDevice = OnDeviceAvailability::unsupported;
        // The application name in the message.
        std::string appName;
    };

    static std::shared_ptr<FirstRunKeyModel> make(CleanupEngine engine, Services services);
    FirstRunKeyModel(const FirstRunKeyModel&) = delete;
    FirstRunKeyModel& operator=(const FirstRunKeyModel&) = delete;

    Observable<std::string> input{""};
    Observable<bool> useOpenAI;
    Observable<bool> saving{false};
    Observable<bool> failed{false};
    const CleanupEngine engine;

    // The provider the key is for: openai while the switch is on, else claude.
    CleanupEngine provider() const;
    // The message, which follows the switch for a cloud engine.
    std::string message() const;
    std::string fieldLabel() const;
    std::string placeholder() const;
    // "Use on-device cleanup" can be chosen here.
    bool onDeviceEnabled() const;

    // The switch moved: records the choice "with the OpenAI switch".
    void setUseOpenAI(bool on);
    // Stores the typed key for `provider()`; nothing with an empty key or while a save runs.
    void save();
    // Switches to on-device cleanup and closes.
    void useOnDevice();
    // Closes without doing anything else.
    void notNow();

    // How the window is closed; the view sets it.
    void setClose(std::function<void()> close) { close_ = std::move(close); }

  private:
    FirstRunKeyModel(CleanupEngine engine, Services services);
    void saved(bool ok, CleanupEngine provider);
    void close();

    Services services_;
    std::function<void()> close_;
};
