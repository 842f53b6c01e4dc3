#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Dictation/settings/SettingsController.h"

class DictationController;
class ModelStore;
class Startup;

// The settings windows' view of the running application: the dictation controller's fields and
// operations, its start-up's engine and model changes, the model store, and the report action.
class AppSettingsController final : public SettingsController {
  public:
    // `report` runs the cleanup problem report.
    AppSettingsController(std::shared_ptr<DictationController> app,
                          std::shared_ptr<Startup> startup, ModelStore& models,
                          std::function<void()> report);

    Observable<Status>& status() override;
    Observable<CleanupEngine>& engine() override;
    Observable<CleanupEngine>& cloudProvider() override;
    Observable<std::string>& engineMessage() override;
    Observable<std::string>& lastSkip() override;
    Observable<std::int64_t>& vocabularyLeftOut() override;
    void setHotkeyCode(std::int64_t code) override;
    void setWriteHotkeyCode(std::int64_t code) override;
    void setEngine(CleanupEngine engine) override;
    void setCloudProvider(CleanupEngine provider) override;
    void markChosen(const std::string& reason) override;
    void askCloudConfirmation(CleanupEngine engine, ConsentDialog dialog) override;
    OnDeviceAvailability onDeviceAvailability() override;
    std::vector<WhisperModel> models() override;
    bool isPresent(const WhisperModel& model) override;
    std::string currentModelID() override;
    void switchModel(const std::string& id) override;
    void reportProblem() override;

  private:
    std::shared_ptr<DictationController> app_;
    std::shared_ptr<Startup> startup_;
    ModelStore& models_;
    std::function<void()> report_;
};
