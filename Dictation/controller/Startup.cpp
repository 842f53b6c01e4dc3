#include "Dictation/controller/Startup.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/PermissionSummary.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/Permissions.h"
#include "Dictation/platform/SystemWake.h"
#include "DictationKit/Status.h"
#include "DictationKit/Weakly.h"

namespace {

constexpr std::int64_t retryMs = 1000;
constexpr std::int64_t warmTickMs = 120'000;
constexpr auto warmStale = std::chrono::seconds(600);

std::string text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

std::shared_ptr<Startup> Startup::create(Services services) {
    std::shared_ptr<Startup> startup(new Startup(services));
    const std::weak_ptr<Startup> weak = startup;
    startup->engine_ = EngineChoice::create(
        {startup->app_, services.keys, std::move(services.application), services.windows,
         services.userInitiated, weakly(weak, [](Startup& self) { self.consentWasSeeded(); })});
    startup->models_ = ModelLoading::create(
        {startup->app_, std::move(services.models), std::move(services.loader)});
    startup->onboarding_ =
        Onboarding::create({startup->app_, services.keys, services.windows, startup->engine_,
                            [weak] {
                                const auto self = weak.lock();
                                return self && self->setUpDone_;
                            },
                            weakly(weak, [](Startup& self) { self.setUp(); })});
    return startup;
}

Startup::Startup(Services services)
    : app_(std::move(services.app)),
      keys_(std::move(services.keys)),
      wake_(std::move(services.wake)),
      windows_(std::move(services.windows)),
      main_(app_->main()) {}

std::string Startup::applicationName() {
    const std::string name = BuildInfo::displayName;
    return name.empty() ? "Talvex" : name;
}

// --- Launch ---------------------------------------------------------------------------------

void Startup::launch() {
    const std::string id = BuildInfo::appId;
    log("launch " + (id.empty() ? std::string("?") : id) + " pid=" + std::to_string(::getpid()) +
        " " + permissionSummary(app_->permissions()));
    app_->installHotkeyCallbacks();
    keys_->preload();
    engine_->launch();
    onboarding_->runFirstRunCheck();
}

void Startup::consentWasSeeded() {
    consentSeeded_ = true;
    if (setUpDone_ && !onboarding_->waitingForPermissions()) {
        onboarding_->runKeyCheck();
    }
}

// --- Set-up ---------------------------------------------------------------------------------

void Startup::setUp() {
    if (setUpDone_) {
        return;
    }
    setUpDone_ = true;
    Permissions& permissions = app_->permissions();
    if (!permissions.inputMonitoringGranted()) {
        log("requesting the keyboard watch: " + text(permissions.requestInputMonitoring()));
    }
    if (!permissions.accessibilityTrusted()) {
        permissions.accessibilityTrustedWithPrompt();
    }
    startHotkeys();
    app_->paster().warmUp();
    if (app_->engine.get() == CleanupEngine::onDevice) {
        prewarmOnDevice("launch");
    }
    wake_->onWake(weakly(weak_from_this(), [](Startup& self) {
        if (self.app_->engine.get() == CleanupEngine::onDevice) {
            self.prewarmOnDevice("wake");
        }
    }));
    warmTimer_ =
        afterWeakly(main_, warmTickMs, weak_from_this(), [](Startup& self) { self.warmTick(); });
    models_->loadModel();
    if (!allPermissionsGranted(permissions)) {
        windows_->openPermissions(applicationName() + " Permissions");
    }
    if (consentSeeded_ && !onboarding_->waitingForPermissions()) {
        onboarding_->runKeyCheck();
    }
}

void Startup::prewarmOnDevice(const std::optional<std::string>& reason) {
    app_->onDevice().prewarm(reason);
}

void Startup::warmTick() {
    warmTimer_ =
        afterWeakly(main_, warmTickMs, weak_from_this(), [](Startup& self) { self.warmTick(); });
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
    const std::string summary = permissionSummary(app_->permissions());
    if (summary != lastPermissions_) {
        log("permissions " + summary);
        lastPermissions_ = summary;
    }
    if (!app_->hotkey->watchable()) {
        // No tap will ever start here: no retries, and the app is ready for the trigger command.
        log("hotkey: this desktop offers no key watch; the trigger command (talvex --toggle) "
            "starts and ends a dictation");
        if (app_->status.get() == Status{Status::Kind::hotkeyOff}) {
            app_->status = Status{Status::Kind::ready};
        }
        return;
    }
    if (app_->hotkey->start()) {
        if (!app_->writeHotkey->start()) {
            log("write hotkey tap failed to start");
        }
        log("hotkey tap active (keycode " + std::to_string(app_->hotkey->keyCode()) +
            ", write keycode " + std::to_string(app_->writeHotkey->keyCode()) + ") " + summary);
        if (app_->status.get() == Status{Status::Kind::hotkeyOff}) {
            app_->status = Status{Status::Kind::ready};
        }
        return;
    }
    if (!hotkeyRetrying_) {
        hotkeyRetrying_ = true;
        afterWeakly(main_, retryMs, weak_from_this(), [](Startup& self) {
            self.hotkeyRetrying_ = false;
            self.startHotkeys();
        });
    }
}

// --- Termination ----------------------------------------------------------------------------

void Startup::terminate() {
    app_->lastDictation.reset();
}
