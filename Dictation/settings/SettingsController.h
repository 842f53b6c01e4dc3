#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Dictation/controller/AppWindows.h"
#include "Dictation/speech/WhisperModel.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/Observable.h"
#include "DictationKit/OnDeviceAvailability.h"
#include "DictationKit/Status.h"

// What the settings and hotkeys windows ask of the dictation controller (with its two hotkey
// monitors), its start-up and the model store. The fields are the controller's own, always current.
// Main thread only.
class SettingsController {
  public:
    virtual ~SettingsController() = default;

    // The controller's live fields.
    virtual Observable<Status>& status() = 0;
    virtual Observable<CleanupEngine>& engine() = 0;
    virtual Observable<CleanupEngine>& cloudProvider() = 0;
    virtual Observable<std::string>& engineMessage() = 0;
    virtual Observable<std::string>& lastSkip() = 0;
    // How many vocabulary terms the loaded speech model's prompt could not hold.
    virtual Observable<std::int64_t>& vocabularyLeftOut() = 0;

    // The dictation key's monitor and the Write key's monitor watch `code` from the next event
    // (-1: the Write monitor watches nothing).
    virtual void setHotkeyCode(std::int64_t code) = 0;
    virtual void setWriteHotkeyCode(std::int64_t code) = 0;

    // Switches the engine; may refuse it (the engine message says why) and asks for the cloud
    // consent of a cloud engine that has none yet.
    virtual void setEngine(CleanupEngine engine) = 0;
    // Sets only the controller's cloud provider (stored by the controller).
    virtual void setCloudProvider(CleanupEngine provider) = 0;
    // Records that the user made an engine choice, with the reason for the log.
    virtual void markChosen(const std::string& reason) = 0;
    // Queues the cloud confirmation of `engine`: shown only when that consent is not yet given
    // and no confirmation is open.
    virtual void askCloudConfirmation(CleanupEngine engine, ConsentDialog dialog) = 0;
    // The on-device model's availability, resolved now.
    virtual OnDeviceAvailability onDeviceAvailability() = 0;

    // The model catalogue in picker order, whether a model's file is there, the chosen model.
    virtual std::vector<WhisperModel> models() = 0;
    virtual bool isPresent(const WhisperModel& model) = 0;
    virtual std::string currentModelID() = 0;
    // Stores the model, logs and loads it (downloading when needed); the model in use again:
    // its failed download is retried, else nothing.
    virtual void switchModel(const std::string& id) = 0;

    // The cleanup problem report: asks the user, then opens the mail draft.
    virtual void reportProblem() = 0;
};
