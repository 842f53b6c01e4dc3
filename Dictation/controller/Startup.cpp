#include "Dictation/controller/Startup.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/Permissions.h"
#include "Dictation/platform/SystemWake.h"
#include "Dictation/platform/ThisApplication.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/WriteGate.h"

namespace {

const std::string ready = "Ready";
const std::string hotkeyOff = "Hotkey off: needs Accessibility";
const std::string downloading = "Downloading model\u2026";
const std::string anthropicAccount = "anthropic";
const std::string openAIAccount = "openai";
constexpr std::int64_t retryMs = 1000;
constexpr std::int64_t warmTickMs = 120'000;
constexpr auto warmStale = std::chrono::seconds(600);

std::string text(bool value) {
    return value ? "true" : "false";
}

std::string presence(bool present) {
    return present ? "present" : "absent";
}

// Turns download fractions into whole percentages and tells only the changes. Used on the
// download's thread.
class PercentFilter {
  public:
    std::optional<int> changed(double fraction) {
        const int percent = static_cast<int>(std::trunc(fraction * 100.0));
        std::lock_guard lock(mutex_);
        if (last_ == percent) {
            return std::nullopt;
        }
        last_ = percent;
        return percent;
    }

  private:
    std::mutex mutex_;
    std::optional<int> last_;
};

}  // namespace

std::shared_ptr<Startup> Startup::create(Services services) {
    std::shared_ptr<Startup> startup(new Startup(std::move(services)));
    const std::weak_ptr<Startup> weak = startup;
    DictationController& app = *startup->app_;
    startup->engineWatch_ = app.engine.subscribe([weak](const CleanupEngine& e) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->app_->prefs().setString(PrefKey::cleanupEngine, rawValue(e));
        log("cleanup engine " + rawValue(e));
        if (e == CleanupEngine::onDevice) {
            self->app_->onDevice().prewarm(std::nullopt);
        }
    });
    startup->providerWatch_ = app.cloudProvider.subscribe([weak](const CleanupEngine& e) {
        if (auto self = weak.lock()) {
            self->app_->prefs().setString(PrefKey::cloudProvider, rawValue(e));
        }
    });
    startup->keys_->setAskCloudConfirmation([weak](CleanupEngine e) {
        if (auto self = weak.lock()) {
            self->app_->askCloudConfirmation(e, ConsentDialog::cleanup);
        }
    });
    return startup;
}

Startup::Startup(Services services)
    : app_(std::move(services.app)),
      keys_(std::move(services.keys)),
      application_(std::move(services.application)),
      wake_(std::move(services.wake)),
      windows_(std::move(services.windows)),
      models_(std::move(services.models)),
      loader_(std::move(services.loader)),
      userInitiated_(services.userInitiated),
      main_(app_->main()) {}

template <typename Action>
void Startup::onMain(Action action) {
    main_.async([weak = weak_from_this(), action = std::move(action)]() mutable {
        if (auto self = weak.lock()) {
            action(*self);
        }
    });
}

template <typename Action>
std::shared_ptr<WorkItem> Startup::later(std::int64_t ms, Action action) {
    return main_.after(ms, [weak = weak_from_this(), action = std::move(action)]() mutable {
        if (auto self = weak.lock()) {
            action(*self);
        }
    });
}

std::function<void()> Startup::weakly(std::function<void(Startup&)> action) {
    return [weak = weak_from_this(), action = std::move(action)] {
        if (auto self = weak.lock()) {
            action(*self);
        }
    };
}

std::string Startup::applicationName() {
    const std::string name = BuildInfo::displayName;
    return name.empty() ? "Talvex" : name;
}

std::string Startup::permissionSummary() {
    Permissions& permissions = app_->permissions();
    return "mic=" + text(permissions.microphoneStatus() == MicrophoneStatus::authorized) +
           " accessibility=" + text(permissions.accessibilityTrusted()) +
           " inputMonitoring=" + text(permissions.inputMonitoringGranted());
}

bool Startup::allPermissionsGranted() {
    Permissions& permissions = app_->permissions();
    return permissions.microphoneStatus() == MicrophoneStatus::authorized &&
           permissions.accessibilityTrusted() && permissions.inputMonitoringGranted();
}

// --- Launch ---------------------------------------------------------------------------------

void Startup::launch() {
    PreferenceStore& prefs = app_->prefs();
    const std::string id = BuildInfo::appId;
    log("launch " + (id.empty() ? std::string("?") : id) + " pid=" + std::to_string(::getpid()) +
        " " + permissionSummary());
    app_->installHotkeyCallbacks();
    keys_->preload();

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
    } else {
        userInitiated_.async([weak = weak_from_this(), keys = keys_, &main = main_] {
            const bool anthropic = keys->exists(anthropicAccount);
            main.async([weak, anthropic] {
                if (auto self = weak.lock()) {
                    self->chooseInitialEngine(anthropic);
                }
            });
        });
    }
    runFirstRunCheck();
}

void Startup::chooseInitialEngine(bool anthropicKey) {
    PreferenceStore& prefs = app_->prefs();
    if (storedCleanupEngine(prefs)) {
        return;
    }
    const bool rawMode = prefs.boolean(PrefKey::rawMode);
    const bool onDeviceSupported =
        app_->onDevice().availability() != OnDeviceAvailability::unsupported;
    const CleanupEngine chosen =
        EngineGate::initial(std::nullopt, rawMode, anthropicKey, onDeviceSupported);
    app_->engine = chosen;
    log("cleanup engine set to " + rawValue(chosen) + " (raw mode was " + text(rawMode) + ", key " +
        presence(anthropicKey) + ")");
    seedConsent();
}

void Startup::seedConsent() {
    PreferenceStore& prefs = app_->prefs();
    if (!prefs.optionalBoolean(PrefKey::claudeConfirmed)) {
        const bool confirmed = app_->engine.get() == CleanupEngine::claude;
        prefs.setBoolean(PrefKey::claudeConfirmed, confirmed);
        log("claude confirmation seeded: " + text(confirmed) + " (engine " +
            rawValue(app_->engine.get()) + ")");
    }
    app_->consentSeeded = true;
    if (app_->setUpDone && !app_->waitingForPermissions) {
        runKeyCheck();
    }
}

// --- First-run check --------------------------------------------------------------------------

void Startup::runFirstRunCheck() {
    if (app_->setUpDone || app_->onboardingOpen) {
        return;
    }
    keys_->secretStoreQueue().async([weak = weak_from_this(), keys = keys_, &main = main_] {
        const bool hasCloudKey = keys->exists(anthropicAccount) || keys->exists(openAIAccount);
        main.async([weak, hasCloudKey] {
            auto self = weak.lock();
            if (!self || self->app_->setUpDone || self->app_->onboardingOpen) {
                return;
            }
            PreferenceStore& prefs = self->app_->prefs();
            switch (FirstRunKey::onboarding(hasCloudKey, prefs.boolean(FirstRunKey::apiKeyStepKey),
                                            prefs.boolean(FirstRunKey::hotkeysStepKey))) {
                case FirstRunKey::Onboarding::apiKey:
                    self->openOnboardingKeyWindow();
                    break;
                case FirstRunKey::Onboarding::hotkeys:
                    self->openOnboardingHotkeysWindow();
                    break;
                case FirstRunKey::Onboarding::setUp:
                    self->setUp();
                    break;
            }
        });
    });
}

void Startup::openOnboardingKeyWindow() {
    app_->onboardingOpen = true;
    app_->keyPromptShown = true;
    log("onboarding: API key window (engine " + rawValue(app_->engine.get()) + ")");
    windows_->openFirstRunKey(app_->engine.get(), weakly([](Startup& self) {
                                  self.markChosen("by the user");
                                  self.app_->prefs().setBoolean(FirstRunKey::apiKeyStepKey, true);
                                  self.app_->onboardingOpen = false;
                                  log("onboarding: " + FirstRunKey::apiKeyStepKey);
                                  self.runFirstRunCheck();
                              }));
}

void Startup::openOnboardingHotkeysWindow() {
    app_->onboardingOpen = true;
    log("onboarding: hotkeys window");
    seedWriteKey();
    windows_->openHotkeys(weakly([](Startup& self) {
        self.app_->prefs().setBoolean(FirstRunKey::hotkeysStepKey, true);
        self.app_->onboardingOpen = false;
        log("onboarding: " + FirstRunKey::hotkeysStepKey);
        self.runFirstRunCheck();
    }));
}

void Startup::seedWriteKey() {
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

// --- Set-up ---------------------------------------------------------------------------------

void Startup::setUp() {
    if (app_->setUpDone) {
        return;
    }
    app_->setUpDone = true;
    Permissions& permissions = app_->permissions();
    if (!permissions.inputMonitoringGranted()) {
        log("requesting Input Monitoring: " + text(permissions.requestInputMonitoring()));
    }
    if (!permissions.accessibilityTrusted()) {
        permissions.accessibilityTrustedWithPrompt();
    }
    startHotkeys();
    app_->paster().warmUp();
    if (app_->engine.get() == CleanupEngine::onDevice) {
        prewarmOnDevice("launch");
    }
    wake_->onWake(weakly([](Startup& self) {
        if (self.app_->engine.get() == CleanupEngine::onDevice) {
            self.prewarmOnDevice("wake");
        }
    }));
    app_->warmTimer = later(warmTickMs, [](Startup& self) { self.warmTick(); });
    loadModel();
    if (!allPermissionsGranted()) {
        windows_->openPermissions(applicationName() + " Permissions");
    }
    if (app_->consentSeeded && !app_->waitingForPermissions) {
        runKeyCheck();
    }
}

void Startup::prewarmOnDevice(const std::optional<std::string>& reason) {
    app_->onDevice().prewarm(reason);
}

void Startup::warmTick() {
    app_->warmTimer = later(warmTickMs, [](Startup& self) { self.warmTick(); });
    if (app_->engine.get() != CleanupEngine::onDevice) {
        return;
    }
    const auto last = app_->onDevice().lastPrewarm();
    if (!last || main_.clock().wallNow() - *last > warmStale) {
        prewarmOnDevice(std::nullopt);
    }
}

// --- Hotkeys --------------------------------------------------------------------------------

void Startup::startHotkeys() {
    const std::string summary = permissionSummary();
    if (summary != app_->lastPermissions) {
        log("permissions " + summary);
        app_->lastPermissions = summary;
    }
    if (app_->hotkey->start()) {
        if (!app_->writeHotkey->start()) {
            log("write hotkey tap failed to start");
        }
        log("hotkey tap active (keycode " + std::to_string(app_->hotkey->keyCode()) +
            ", write keycode " + std::to_string(app_->writeHotkey->keyCode()) + ") " + summary);
        if (app_->status.get() == hotkeyOff) {
            app_->status = ready;
        }
        return;
    }
    if (!app_->hotkeyRetrying) {
        app_->hotkeyRetrying = true;
        later(retryMs, [](Startup& self) {
            self.app_->hotkeyRetrying = false;
            self.startHotkeys();
        });
    }
}

// --- Model ----------------------------------------------------------------------------------

void Startup::loadModel() {
    const std::string id = models_->chosenId();
    app_->whisper.reset();
    if (models_->isComplete(id)) {
        app_->status = "Loading model\u2026";
        app_->whisperQueue->async(
            [weak = weak_from_this(), models = models_, loader = loader_, &main = main_, id] {
                const ModelSource::Verification verified = models->verify(id);
                if (verified.kind == ModelSource::Verification::Kind::redownload) {
                    main.async([weak] {
                        if (auto self = weak.lock()) {
                            self->loadModel();
                        }
                    });
                    return;
                }
                if (verified.kind == ModelSource::Verification::Kind::failed) {
                    log(verified.message);
                    main.async([weak, id] {
                        auto self = weak.lock();
                        if (self && self->models_->chosenId() == id) {
                            self->app_->status = "Model load failed";
                        }
                    });
                    return;
                }
                const std::int64_t start = main.nowMs();
                std::shared_ptr<Transcriber> transcriber = loader->load(models->folder() / id);
                const std::int64_t ms = main.nowMs() - start;
                main.async([weak, id, transcriber = std::move(transcriber), ms] {
                    if (auto self = weak.lock()) {
                        self->loaded(id, transcriber, ms);
                    }
                });
            });
        return;
    }
    app_->status = downloading;
    if (!downloading_.insert(id).second) {
        return;
    }
    // A download goes on when the user picks another model meanwhile, but only the chosen
    // model's progress and end reach the status.
    auto percents = std::make_shared<PercentFilter>();
    models_->download(
        id,
        [weak = weak_from_this(), &main = main_, percents, id](double fraction) {
            if (auto percent = percents->changed(fraction)) {
                main.async([weak, p = *percent, id] {
                    auto self = weak.lock();
                    if (self && self->models_->chosenId() == id) {
                        self->app_->status = downloading + " " + std::to_string(p) + "%";
                    }
                });
            }
        },
        [weak = weak_from_this(), &main = main_, id](std::optional<std::string> error) {
            main.async([weak, error = std::move(error), id] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                self->downloading_.erase(id);
                if (error) {
                    log("model download failed: " + *error);
                }
                if (self->models_->chosenId() != id) {
                    return;
                }
                if (error) {
                    self->app_->status = "Model download failed";
                } else {
                    self->loadModel();
                }
            });
        });
}

void Startup::loaded(const std::string& id, std::shared_ptr<Transcriber> transcriber,
                     std::int64_t ms) {
    // The user picked another model while this one loaded: its own load follows.
    if (models_->chosenId() != id) {
        return;
    }
    const bool ok = transcriber != nullptr;
    app_->whisper = std::move(transcriber);
    app_->status = ok ? app_->readyStatus() : "Model load failed";
    log("model " + id + " load " + (ok ? "ok" : "FAILED") + " in " + std::to_string(ms) + " ms");
}

void Startup::switchModel(const std::string& id) {
    if (id == models_->chosenId()) {
        return;
    }
    app_->prefs().setString(PrefKey::model, id);
    log("model switched to " + id);
    loadModel();
}

// --- Engine ---------------------------------------------------------------------------------

void Startup::setEngine(CleanupEngine e) {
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

void Startup::markChosen(const std::string& reason) {
    PreferenceStore& prefs = app_->prefs();
    if (prefs.boolean(FirstRunKey::chosenKey)) {
        return;
    }
    prefs.setBoolean(FirstRunKey::chosenKey, true);
    log("cleanup engine chosen " + reason + " (" + rawValue(app_->engine.get()) + ")");
}

void Startup::cleanupDialogAnswered(CleanupEngine e, CloudConsent::Choice choice) {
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

void Startup::writeDialogAnswered(CleanupEngine e, bool continued) {
    if (continued) {
        app_->prefs().setBoolean(CloudConsent::prefKey(e), true);
    }
    log(rawValue(e) + " confirmation for write mode: " + (continued ? "continue" : "cancel"));
    app_->confirming = false;
}

void Startup::showOnDeviceNotice() {
    PreferenceStore& prefs = app_->prefs();
    if (prefs.boolean(PrefKey::onDeviceNoticeShown)) {
        return;
    }
    prefs.setBoolean(PrefKey::onDeviceNoticeShown, true);
    onMain([](Startup& self) {
        self.application_->activateIgnoringOtherApps();
        self.windows_->alert(std::string(Disclosure::onDeviceTitle),
                             std::string(Disclosure::onDevice));
    });
}

// --- Key check ------------------------------------------------------------------------------

void Startup::runKeyCheck() {
    keys_->secretStoreQueue().async([weak = weak_from_this(), keys = keys_, &main = main_] {
        const bool claudeKey = keys->exists(anthropicAccount);
        const bool openAIKey = keys->exists(openAIAccount);
        main.async([weak, claudeKey, openAIKey] {
            if (auto self = weak.lock()) {
                self->keyCheckAnswered(claudeKey, openAIKey);
            }
        });
    });
}

void Startup::keyCheckAnswered(bool claudeKey, bool openAIKey) {
    PreferenceStore& prefs = app_->prefs();
    const CleanupEngine e = app_->engine.get();
    const bool keyDue = FirstRunKey::keyStep(FirstRunKey::shouldPrompt(
                            e, claudeKey, openAIKey, prefs.boolean(FirstRunKey::chosenKey),
                            app_->keyPromptShown)) == FirstRunKey::KeyStep::keyWindow;
    const bool noticeDue =
        e == CleanupEngine::onDevice && !prefs.boolean(PrefKey::onDeviceNoticeShown);
    if (keyDue && !app_->keyDueLogged) {
        app_->keyDueLogged = true;
        log("first-run key window due: engine=" + rawValue(e) + ", Claude key " +
            presence(claudeKey) + ", OpenAI key " + presence(openAIKey));
    }
    if (windows_->permissionsOpen() && (keyDue || noticeDue) && !allPermissionsGranted()) {
        app_->waitingForPermissions = true;
        later(retryMs, [](Startup& self) {
            self.app_->waitingForPermissions = false;
            self.runKeyCheck();
        });
        return;
    }
    if (keyDue) {
        if (app_->keyPromptShown) {
            return;
        }
        app_->keyPromptShown = true;
        log("first-run key window shown (engine " + rawValue(e) + ")");
        windows_->openFirstRunKey(e, weakly([](Startup& self) { self.markChosen("by the user"); }));
        return;
    }
    if (noticeDue) {
        showOnDeviceNotice();
    }
}

// --- Termination ----------------------------------------------------------------------------

void Startup::terminate() {
    app_->lastDictation.reset();
}
