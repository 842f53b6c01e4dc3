#include "Dictation/app/AppSettingsController.h"

#include <utility>

#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/speech/ModelStore.h"

AppSettingsController::AppSettingsController(std::shared_ptr<DictationController> app,
                                             std::shared_ptr<Startup> startup, ModelStore& models,
                                             std::function<void()> report)
    : app_(std::move(app)),
      startup_(std::move(startup)),
      models_(models),
      report_(std::move(report)) {}

Observable<Status>& AppSettingsController::status() {
    return app_->status;
}
Observable<CleanupEngine>& AppSettingsController::engine() {
    return app_->engine;
}
Observable<CleanupEngine>& AppSettingsController::cloudProvider() {
    return app_->cloudProvider;
}
Observable<std::string>& AppSettingsController::engineMessage() {
    return app_->engineMessage;
}
Observable<std::string>& AppSettingsController::lastSkip() {
    return app_->lastSkip;
}

Observable<std::int64_t>& AppSettingsController::vocabularyLeftOut() {
    return app_->vocabularyLeftOut;
}

void AppSettingsController::setHotkeyCode(std::int64_t code) {
    app_->hotkey->setKeyCode(code);
}

void AppSettingsController::setWriteHotkeyCode(std::int64_t code) {
    app_->writeHotkey->setKeyCode(code);
}

void AppSettingsController::setEngine(CleanupEngine engine) {
    startup_->engineChoice().setEngine(engine);
}

void AppSettingsController::setCloudProvider(CleanupEngine provider) {
    app_->cloudProvider = provider;
}

void AppSettingsController::markChosen(const std::string& reason) {
    startup_->engineChoice().markChosen(reason);
}

void AppSettingsController::askCloudConfirmation(CleanupEngine engine, ConsentDialog dialog) {
    app_->askCloudConfirmation(engine, dialog);
}

OnDeviceAvailability AppSettingsController::onDeviceAvailability() {
    return app_->onDevice().availability();
}

std::vector<WhisperModel> AppSettingsController::models() {
    return models_.catalogue();
}

bool AppSettingsController::isPresent(const WhisperModel& model) {
    return models_.isPresent(model);
}

std::string AppSettingsController::currentModelID() {
    return models_.current().id;
}

void AppSettingsController::switchModel(const std::string& id) {
    startup_->modelLoading().switchModel(id);
}

void AppSettingsController::reportProblem() {
    if (report_) {
        report_();
    }
}
