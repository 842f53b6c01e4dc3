#include "Dictation/settings/FirstRunKeyModel.h"

#include <utility>

#include "Dictation/keys/APIKeyStore.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/FirstRunKey.h"

namespace {

const std::string source = "first-run";
const std::string byTheUser = "by the user";
const std::string withTheSwitch = "with the OpenAI switch";

}  // namespace

std::shared_ptr<FirstRunKeyModel> FirstRunKeyModel::make(CleanupEngine engine, Services services) {
    return std::shared_ptr<FirstRunKeyModel>(new FirstRunKeyModel(engine, std::move(services)));
}

FirstRunKeyModel::FirstRunKeyModel(CleanupEngine e, Services services)
    : useOpenAI(FirstRunKey::initialProvider(e)), engine(e), services_(std::move(services)) {}

CleanupEngine FirstRunKeyModel::provider() const {
    return useOpenAI.get() ? CleanupEngine::openai : CleanupEngine::claude;
}

std::string FirstRunKeyModel::message() const {
    return FirstRunKey::message(isCloud(engine) ? provider() : engine, services_.appName);
}

std::string FirstRunKeyModel::fieldLabel() const {
    return FirstRunKey::fieldLabel(provider());
}

std::string FirstRunKeyModel::placeholder() const {
    return FirstRunKey::placeholder(provider());
}

bool FirstRunKeyModel::onDeviceEnabled() const {
    return EngineGate::selectable(CleanupEngine::onDevice, services_.onDevice);
}

void FirstRunKeyModel::setUseOpenAI(bool on) {
    if (useOpenAI.get() == on) {
        return;
    }
    useOpenAI = on;
    services_.markChosen(withTheSwitch);
}

void FirstRunKeyModel::save() {
    if (!FirstRunKey::canSave(input.get()) || saving.get()) {
        return;
    }
    const CleanupEngine e = provider();
    saving = true;
    failed = false;
    services_.keys->saveAPIKey(input.get(), e, source, [weak = weak_from_this(), e](bool ok) {
        if (auto self = weak.lock()) {
            self->saved(ok, e);
        }
    });
}

void FirstRunKeyModel::saved(bool ok, CleanupEngine e) {
    saving = false;
    if (!ok) {
        failed = true;
        return;
    }
    input = "";
    services_.setEngine(e);
    services_.markChosen(byTheUser);
    close();
}

void FirstRunKeyModel::useOnDevice() {
    if (!onDeviceEnabled()) {
        return;
    }
    services_.setEngine(CleanupEngine::onDevice);
    services_.markChosen(byTheUser);
    close();
}

void FirstRunKeyModel::notNow() {
    close();
}

void FirstRunKeyModel::close() {
    if (close_) {
        close_();
    }
}
