#include "Dictation/controller/Onboarding.h"

#include <cstdint>
#include <string>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/EngineChoice.h"
#include "Dictation/controller/PermissionSummary.h"
#include "Dictation/keys/APIKeyStore.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/Weakly.h"

namespace {

const std::string anthropicAccount = "anthropic";
const std::string openAIAccount = "openai";
constexpr std::int64_t retryMs = 1000;

std::string presence(bool present) {
    return present ? "present" : "absent";
}

}  // namespace

std::shared_ptr<Onboarding> Onboarding::create(Services services) {
    return std::shared_ptr<Onboarding>(new Onboarding(std::move(services)));
}

Onboarding::Onboarding(Services services)
    : app_(std::move(services.app)),
      keys_(std::move(services.keys)),
      windows_(std::move(services.windows)),
      engine_(std::move(services.engine)),
      setUpDone_(std::move(services.setUpDone)),
      setUp_(std::move(services.setUp)) {}

// --- The onboarding windows -----------------------------------------------------------------

void Onboarding::runFirstRunCheck() {
    if (setUpDone_() || open_) {
        return;
    }
    keys_->secretStoreQueue().async([weak = weak_from_this(), keys = keys_, &main = app_->main()] {
        const bool hasCloudKey = keys->exists(anthropicAccount) || keys->exists(openAIAccount);
        asyncWeakly(main, weak, [hasCloudKey](Onboarding& self) {
            if (self.setUpDone_() || self.open_) {
                return;
            }
            PreferenceStore& prefs = self.app_->prefs();
            switch (FirstRunKey::onboarding(hasCloudKey, prefs.boolean(FirstRunKey::apiKeyStepKey),
                                            prefs.boolean(FirstRunKey::hotkeysStepKey))) {
                case FirstRunKey::Onboarding::apiKey:
                    self.openKeyWindow();
                    break;
                case FirstRunKey::Onboarding::hotkeys:
                    self.openHotkeysWindow();
                    break;
                case FirstRunKey::Onboarding::setUp:
                    self.setUp_();
                    break;
            }
        });
    });
}

void Onboarding::openKeyWindow() {
    open_ = true;
    keyPromptShown_ = true;
    log("onboarding: API key window (engine " + rawValue(app_->engine.get()) + ")");
    windows_->openFirstRunKey(app_->engine.get(), weakly(weak_from_this(), [](Onboarding& self) {
                                  self.engine_->markChosen("by the user");
                                  self.app_->prefs().setBoolean(FirstRunKey::apiKeyStepKey, true);
                                  self.open_ = false;
                                  log("onboarding: " + FirstRunKey::apiKeyStepKey);
                                  self.runFirstRunCheck();
                              }));
}

void Onboarding::openHotkeysWindow() {
    open_ = true;
    log("onboarding: hotkeys window");
    seedWriteKey();
    windows_->openHotkeys(weakly(weak_from_this(), [](Onboarding& self) {
        self.app_->prefs().setBoolean(FirstRunKey::hotkeysStepKey, true);
        self.open_ = false;
        log("onboarding: " + FirstRunKey::hotkeysStepKey);
        self.runFirstRunCheck();
    }));
}

void Onboarding::seedWriteKey() {
    PreferenceStore& prefs = app_->prefs();
    if (prefs.integer(PrefKey::writeHotkeyCode) == 0) {
        prefs.setInteger(PrefKey::writeHotkeyCode,
                         FirstRunKey::defaultWriteKey(prefs.integer(PrefKey::hotkeyCode)));
    }
    if (!prefs.optionalBoolean(PrefKey::writeModeEnabled)) {
        prefs.setBoolean(PrefKey::writeModeEnabled, true);
    }
    const std::int64_t code = effectiveWriteKeyCode(prefs);
    app_->writeHotkey->setKeyCode(code);
    log("write key -> " + (code == -1 ? std::string("off") : Hotkey::label(code)));
}

// --- The key check --------------------------------------------------------------------------

void Onboarding::runKeyCheck() {
    keys_->secretStoreQueue().async([weak = weak_from_this(), keys = keys_, &main = app_->main()] {
        const bool claudeKey = keys->exists(anthropicAccount);
        const bool openAIKey = keys->exists(openAIAccount);
        asyncWeakly(main, weak, [claudeKey, openAIKey](Onboarding& self) {
            self.keyCheckAnswered(claudeKey, openAIKey);
        });
    });
}

void Onboarding::keyCheckAnswered(bool claudeKey, bool openAIKey) {
    PreferenceStore& prefs = app_->prefs();
    const CleanupEngine e = app_->engine.get();
    const bool keyDue = FirstRunKey::keyStep(FirstRunKey::shouldPrompt(
                            e, claudeKey, openAIKey, prefs.boolean(FirstRunKey::chosenKey),
                            keyPromptShown_)) == FirstRunKey::KeyStep::keyWindow;
    const bool noticeDue =
        e == CleanupEngine::onDevice && !prefs.boolean(PrefKey::onDeviceNoticeShown);
    if (keyDue && !keyDueLogged_) {
        keyDueLogged_ = true;
        log("first-run key window due: engine=" + rawValue(e) + ", Claude key " +
            presence(claudeKey) + ", OpenAI key " + presence(openAIKey));
    }
    if (windows_->permissionsOpen() && (keyDue || noticeDue) &&
        !allPermissionsGranted(app_->permissions())) {
        waitingForPermissions_ = true;
        afterWeakly(app_->main(), retryMs, weak_from_this(), [](Onboarding& self) {
            self.waitingForPermissions_ = false;
            self.runKeyCheck();
        });
        return;
    }
    if (keyDue) {
        if (keyPromptShown_) {
            return;
        }
        keyPromptShown_ = true;
        log("first-run key window shown (engine " + rawValue(e) + ")");
        windows_->openFirstRunKey(e, weakly(weak_from_this(), [](Onboarding& self) {
                                      self.engine_->markChosen("by the user");
                                  }));
        return;
    }
    if (noticeDue) {
        engine_->showOnDeviceNotice();
    }
}
