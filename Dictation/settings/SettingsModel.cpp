#include "Dictation/settings/SettingsModel.h"

#include <algorithm>
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/HotkeyKeys.h"
#include "DictationKit/PasteTiming.h"
#include "DictationKit/SpeechCost.h"
#include "DictationKit/WriteGate.h"
#include "DictationKit/WriteHotkey.h"

namespace {

std::string onOff(bool value) {
    return value ? "true" : "false";
}

// "F13", or "off" when the Write key monitor watches nothing.
std::string writeKeyLabel(std::int64_t code) {
    return code == -1 ? "off" : HotkeyKeys::label(code);
}

// The reason with which the cloud-provider switch counts as the user's choice.
const std::string byTheUser = "by the user";

}  // namespace

std::shared_ptr<SettingsModel> SettingsModel::create(Setup setup) {
    auto model = std::make_shared<SettingsModel>(Token{}, std::move(setup));
    model->refreshKeys();
    model->watchKeys();
    return model;
}

SettingsModel::SettingsModel(Token, Setup setup)
    : prefs_(setup.prefs),
      main_(setup.main),
      keys_(std::move(setup.keys)),
      loginItem_(std::move(setup.loginItem)),
      controller_(std::move(setup.controller)) {
    load();
}

void SettingsModel::load() {
    std::map<std::string, bool> cached;
    for (const CleanupEngine engine : cloudProviders) {
        const std::string account = *keyAccount(engine);
        cached[account] = keys_->cachedKey(account).has_value();
    }
    hasKey.set(cached);
    hotkey.set(prefs_.integer(PrefKey::hotkeyCode));
    writeEnabled.set(prefs_.boolean(PrefKey::writeModeEnabled));
    writeHotkey.set(prefs_.integer(PrefKey::writeHotkeyCode));
    modelID.set(controller_->currentModelID());
    sounds.set(prefs_.boolean(PrefKey::sounds));
    livePreview.set(prefs_.boolean(PrefKey::livePreview));
    bubbleStyle.set(storedBubbleStyle(prefs_));
    launchAtLogin.set(loginItem_->isEnabled());
    rdpKeys.set(storedRDPPasteKeys(prefs_));
    // The delays are shown at their floors; the store keeps what it holds until they change.
    const PasteTiming local = localPasteTiming(prefs_);
    pasteLocal.set(local.pasteMs);
    restoreLocal.set(local.restoreMs);
    restoreRDP.set(rdpPasteTiming(prefs_).restoreMs);
    restoreClipboardRDP.set(prefs_.boolean(PrefKey::restoreClipboardRDP));
    refocusRDP.set(prefs_.boolean(PrefKey::refocusRemoteDesktop));
    reloadAppKeys();
}

void SettingsModel::reloadAppKeys() {
    auto rows = AppPasteKeys::rows(AppPasteKeys::recent(prefs_.object(PrefKey::recentPasteApps)),
                                   storedAppPasteKeys(prefs_));
    if (rows != appKeys.get()) {
        appKeys.set(std::move(rows));
    }
}

void SettingsModel::watchKeys() {
    keysObserver_ = keys_->observeKeys([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->refreshKeys();
        }
    });
}

void SettingsModel::refreshKeys() {
    keys_->secretStoreQueue().async([weak = weak_from_this(), keys = keys_, &main = main_] {
        std::map<std::string, bool> found;
        for (const CleanupEngine engine : cloudProviders) {
            const std::string account = *keyAccount(engine);
            found[account] = keys->exists(account);
        }
        main.async([weak, found] {
            if (auto self = weak.lock()) {
                self->hasKey.set(found);
            }
        });
    });
}

void SettingsModel::setKeyInput(const std::string& text) {
    if (text != keyInput.get()) {
        keyInput.set(text);
    }
}

void SettingsModel::setHotkey(std::int64_t code) {
    if (code == hotkey.get()) {
        return;
    }
    const std::int64_t old = hotkey.get();
    if (writeHotkey.get() != WriteHotkey::none && writeHotkey.get() == code) {
        hotkeyMessage.set(WriteHotkey::collisionMessage);
        hotkey.set(old);
        applyHotkey(old);
        return;
    }
    hotkeyMessage.set("");
    hotkey.set(code);
    applyHotkey(code);
}

void SettingsModel::applyHotkey(std::int64_t code) {
    prefs_.setInteger(PrefKey::hotkeyCode, code);
    controller_->setHotkeyCode(code);
    log("hotkey -> " + HotkeyKeys::label(code));
    applyWriteKeyMonitor();
}

void SettingsModel::setWriteHotkey(std::int64_t code) {
    if (code == writeHotkey.get()) {
        return;
    }
    const std::int64_t old = writeHotkey.get();
    if (code != WriteHotkey::none && code == hotkey.get()) {
        hotkeyMessage.set(WriteHotkey::collisionMessage);
        writeHotkey.set(old);
        applyWriteHotkey(old);
        return;
    }
    hotkeyMessage.set("");
    writeHotkey.set(code);
    applyWriteHotkey(code);
}

void SettingsModel::applyWriteHotkey(std::int64_t code) {
    prefs_.setInteger(PrefKey::writeHotkeyCode, code);
    applyWriteKeyMonitor();
}

void SettingsModel::applyWriteKeyMonitor() {
    const std::int64_t effective = effectiveWriteKeyCode(prefs_);
    controller_->setWriteHotkeyCode(effective);
    log("write key -> " + writeKeyLabel(effective));
}

void SettingsModel::setWriteEnabled(bool enabled) {
    if (enabled == writeEnabled.get()) {
        return;
    }
    writeEnabled.set(enabled);
    prefs_.setBoolean(PrefKey::writeModeEnabled, enabled);
    log("write mode " + onOff(enabled));
    applyWriteKeyMonitor();
    if (enabled) {
        controller_->askCloudConfirmation(WriteGate::provider(controller_->cloudProvider()),
                                          ConsentDialog::write);
    }
}

std::optional<double> SettingsModel::modelCost(const std::string& id) const {
    return SpeechCost::of(prefs_.object(PrefKey::modelCosts), id);
}

void SettingsModel::setModelID(const std::string& id) {
    // The chosen model picked again still reaches the controller: it retries a failed download.
    if (id != modelID.get()) {
        modelID.set(id);
    }
    controller_->switchModel(id);
}

void SettingsModel::setSounds(bool on) {
    if (on != sounds.get()) {
        sounds.set(on);
        prefs_.setBoolean(PrefKey::sounds, on);
    }
}

void SettingsModel::setLivePreview(bool on) {
    if (on != livePreview.get()) {
        livePreview.set(on);
        prefs_.setBoolean(PrefKey::livePreview, on);
        log("live preview " + onOff(on));
    }
}

void SettingsModel::setBubbleStyle(BubbleStyle style) {
    if (style != bubbleStyle.get()) {
        bubbleStyle.set(style);
        prefs_.setString(PrefKey::bubbleStyle, rawValue(style));
    }
}

void SettingsModel::setLaunchAtLogin(bool on) {
    if (on == launchAtLogin.get()) {
        return;
    }
    launchAtLogin.set(on);
    if (on == loginItem_->isEnabled()) {
        return;
    }
    const std::optional<std::string> error =
        on ? loginItem_->register_() : loginItem_->unregister();
    if (!error) {
        log("launch at login " + onOff(on));
        return;
    }
    log("launch at login change failed: " + *error);
    message.set(loginItemPrefix + *error);
    launchAtLogin.set(loginItem_->isEnabled());
}

void SettingsModel::setRDPKeys(PasteKeys keys) {
    if (keys != rdpKeys.get()) {
        rdpKeys.set(keys);
        prefs_.setString(PrefKey::rdpPasteKeys, rawValue(keys));
    }
}

void SettingsModel::setPasteLocal(std::int64_t ms) {
    if (ms != pasteLocal.get()) {
        pasteLocal.set(ms);
        prefs_.setInteger(PrefKey::pasteDelayLocal, ms);
    }
}

void SettingsModel::setRestoreLocal(std::int64_t ms) {
    if (ms != restoreLocal.get()) {
        restoreLocal.set(ms);
        prefs_.setInteger(PrefKey::restoreDelayLocal, ms);
    }
}

void SettingsModel::setRestoreRDP(std::int64_t ms) {
    if (ms != restoreRDP.get()) {
        restoreRDP.set(ms);
        prefs_.setInteger(PrefKey::restoreDelayRDP, ms);
    }
}

void SettingsModel::setRestoreClipboardRDP(bool on) {
    if (on != restoreClipboardRDP.get()) {
        restoreClipboardRDP.set(on);
        prefs_.setBoolean(PrefKey::restoreClipboardRDP, on);
    }
}

void SettingsModel::setRefocusRDP(bool on) {
    if (on != refocusRDP.get()) {
        refocusRDP.set(on);
        prefs_.setBoolean(PrefKey::refocusRemoteDesktop, on);
    }
}

void SettingsModel::setAppKeys(const std::string& appId, PasteKeys keys) {
    prefs_.setDictionary(PrefKey::appPasteKeys,
                         AppPasteKeys::chosen(prefs_.object(PrefKey::appPasteKeys), appId, keys));
    log("paste keys for " + appId + " -> " + rawValue(keys));
    reloadAppKeys();
}

void SettingsModel::chooseEngine(CleanupEngine engine) {
    if (engine != controller_->engine().get()) {
        controller_->setEngine(engine);
    }
}

void SettingsModel::chooseCloudProvider(CleanupEngine provider) {
    if (!isCloud(provider) || provider == controller_->cloudProvider().get()) {
        return;
    }
    if (isCloud(controller_->engine().get())) {
        controller_->setEngine(provider);
        return;
    }
    controller_->setCloudProvider(provider);
    controller_->markChosen(byTheUser);
}

void SettingsModel::saveKey() {
    const CleanupEngine provider = controller_->cloudProvider().get();
    const std::optional<std::string> account = keyAccount(provider);
    if (!account || !FirstRunKey::canSave(keyInput.get())) {
        return;
    }
    message.set(savingMessage);
    keys_->saveAPIKey(keyInput.get(), provider, "settings",
                      [weak = weak_from_this(), account = *account](bool ok) {
                          auto self = weak.lock();
                          if (!self) {
                              return;
                          }
                          if (ok) {
                              self->keyInput.set("");
                              self->setHasKey(account, true);
                          }
                          self->message.set(ok ? savedMessage : saveFailedMessage);
                      });
}

void SettingsModel::removeKey() {
    const CleanupEngine provider = controller_->cloudProvider().get();
    const std::optional<std::string> account = keyAccount(provider);
    if (!account) {
        return;
    }
    keys_->removeAPIKey(provider, [weak = weak_from_this(), account = *account](bool stillPresent) {
        if (auto self = weak.lock()) {
            self->setHasKey(account, stillPresent);
            self->message.set(stillPresent ? removeFailedMessage : removedMessage);
        }
    });
}

void SettingsModel::setHasKey(const std::string& account, bool present) {
    std::map<std::string, bool> keys = hasKey.get();
    keys[account] = present;
    hasKey.set(keys);
}

bool SettingsModel::hasKeyFor(CleanupEngine engine) const {
    const std::optional<std::string> account = keyAccount(engine);
    if (!account) {
        return false;
    }
    const auto it = hasKey.get().find(*account);
    return it != hasKey.get().end() && it->second;
}
