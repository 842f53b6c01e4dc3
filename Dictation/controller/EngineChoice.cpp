#include "Dictation/controller/EngineChoice.h"

#include <optional>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/ThisApplication.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/Weakly.h"

namespace {

const std::string anthropicAccount = "anthropic";

std::string text(bool value) {
    return value ? "true" : "false";
}

std::string presence(bool present) {
    return present ? "present" : "absent";
}

}  // namespace

std::shared_ptr<EngineChoice> EngineChoice::create(Services services) {
    std::shared_ptr<EngineChoice> choice(new EngineChoice(std::move(services)));
    const std::weak_ptr<EngineChoice> weak = choice;
    DictationController& app = *choice->app_;
    choice->engineWatch_ =
        app.engine.subscribe(weakly(weak, [](EngineChoice& self, const CleanupEngine& e) {
            self.app_->prefs().setString(PrefKey::cleanupEngine, rawValue(e));
            log("cleanup engine " + rawValue(e));
            if (e == CleanupEngine::onDevice) {
                self.app_->onDevice().prewarm(std::nullopt);
            }
        }));
    choice->providerWatch_ =
        app.cloudProvider.subscribe(weakly(weak, [](EngineChoice& self, const CleanupEngine& e) {
            self.app_->prefs().setString(PrefKey::cloudProvider, rawValue(e));
        }));
    choice->keys_->setAskCloudConfirmation(weakly(weak, [](EngineChoice& self, CleanupEngine e) {
        self.app_->askCloudConfirmation(e, ConsentDialog::cleanup);
    }));
    return choice;
}

EngineChoice::EngineChoice(Services services)
    : app_(std::move(services.app)),
      keys_(std::move(services.keys)),
      application_(std::move(services.application)),
      windows_(std::move(services.windows)),
      userInitiated_(services.userInitiated),
      consentSeeded_(std::move(services.consentSeeded)) {}

void EngineChoice::launch() {
    PreferenceStore& prefs = app_->prefs();
    if (!prefs.optionalBoolean(FirstRunKey::chosenKey)) {
        const std::optional<std::string> storedEngine =
            storedCleanupEngine(prefs) ? prefs.string(PrefKey::cleanupEngine) : std::nullopt;
        const std::optional<std::string> storedProvider =
            storedCloudProvider(prefs) ? prefs.string(PrefKey::cloudProvider) : std::nullopt;
        const bool seeded =
            FirstRunKey::seedChosen(storedEngine, storedProvider, prefs.boolean(PrefKey::rawMode));
        prefs.setBoolean(FirstRunKey::chosenKey, seeded);
        log("cleanup engine chosen seeded: " + text(seeded));
    }

    if (storedCleanupEngine(prefs)) {
        seedConsent();
        return;
    }
    userInitiated_.async([weak = weak_from_this(), keys = keys_, &main = app_->main()] {
        const bool anthropic = keys->exists(anthropicAccount);
        asyncWeakly(main, weak,
                    [anthropic](EngineChoice& self) { self.chooseInitialEngine(anthropic); });
    });
}

void EngineChoice::chooseInitialEngine(bool anthropicKey) {
    PreferenceStore& prefs = app_->prefs();
    if (storedCleanupEngine(prefs)) {
        return;
    }
    const bool rawMode = prefs.boolean(PrefKey::rawMode);
    const bool onDeviceReady = app_->onDevice().availability() == OnDeviceAvailability::available;
    const CleanupEngine chosen =
        EngineGate::initial(std::nullopt, rawMode, anthropicKey, onDeviceReady);
    app_->engine = chosen;
    log("cleanup engine set to " + rawValue(chosen) + " (raw mode was " + text(rawMode) + ", key " +
        presence(anthropicKey) + ")");
    seedConsent();
}

void EngineChoice::seedConsent() {
    PreferenceStore& prefs = app_->prefs();
    if (!prefs.optionalBoolean(PrefKey::claudeConfirmed)) {
        const bool confirmed = app_->engine.get() == CleanupEngine::claude;
        prefs.setBoolean(PrefKey::claudeConfirmed, confirmed);
        log("claude confirmation seeded: " + text(confirmed) + " (engine " +
            rawValue(app_->engine.get()) + ")");
    }
    if (consentSeeded_) {
        consentSeeded_();
    }
}

void EngineChoice::setEngine(CleanupEngine e) {
    const OnDeviceAvailability availability = app_->onDevice().availability();
    if (!EngineGate::selectable(e, availability)) {
        app_->engineMessage = OnDeviceAvailability::unsupported.text() + ".";
        return;
    }
    app_->engineMessage = "";
    app_->engine = e;
    markChosen("by the user");
    if (isCloud(e)) {
        app_->cloudProvider = e;
        if (!app_->prefs().boolean(CloudConsent::prefKey(e))) {
            app_->askCloudConfirmation(e, ConsentDialog::cleanup);
        }
    }
    if (e == CleanupEngine::onDevice) {
        showOnDeviceNotice();
    }
}

void EngineChoice::markChosen(const std::string& reason) {
    PreferenceStore& prefs = app_->prefs();
    if (prefs.boolean(FirstRunKey::chosenKey)) {
        return;
    }
    prefs.setBoolean(FirstRunKey::chosenKey, true);
    log("cleanup engine chosen " + reason + " (" + rawValue(app_->engine.get()) + ")");
}

void EngineChoice::cleanupDialogAnswered(CleanupEngine e, CloudConsent::Choice choice) {
    CleanupEngine next = CleanupEngine::off;
    if (choice == CloudConsent::Choice::continue_) {
        app_->prefs().setBoolean(CloudConsent::prefKey(e), true);
        next = e;
    } else if (choice == CloudConsent::Choice::onDevice) {
        next = CleanupEngine::onDevice;
    }
    log(rawValue(e) + " confirmation: " + CloudConsent::rawValue(choice));
    app_->confirming = false;
    setEngine(next);
}

void EngineChoice::writeDialogAnswered(CleanupEngine e, bool continued) {
    if (continued) {
        app_->prefs().setBoolean(CloudConsent::prefKey(e), true);
    }
    log(rawValue(e) + " confirmation for write mode: " + (continued ? "continue" : "cancel"));
    app_->confirming = false;
}

void EngineChoice::showOnDeviceNotice() {
    PreferenceStore& prefs = app_->prefs();
    if (prefs.boolean(PrefKey::onDeviceNoticeShown)) {
        return;
    }
    prefs.setBoolean(PrefKey::onDeviceNoticeShown, true);
    asyncWeakly(app_->main(), weak_from_this(), [](EngineChoice& self) {
        self.application_->activateIgnoringOtherApps();
        self.windows_->alert(std::string(Disclosure::onDeviceTitle),
                             std::string(Disclosure::onDevice));
    });
}
