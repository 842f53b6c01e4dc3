#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/LoginItem.h"
#include "Dictation/settings/SettingsController.h"
#include "DictationKit/AppPasteKeys.h"
#include "DictationKit/BubbleStyle.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"
#include "DictationKit/PasteKeys.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/Subscription.h"

class PreferenceStore;

// The state of one settings (or hotkeys) window. It reads the preferences once, when it is
// made; every change goes through the `set…` operations, which store it at once and apply it to
// the running component that depends on it. The fields publish every change to the views.
// Everything runs on the main thread; key-store work runs on the "keychain-settings" queue.
class SettingsModel : public std::enable_shared_from_this<SettingsModel> {
  public:
    struct Setup {
        PreferenceStore& prefs;
        MainQueue& main;
        std::shared_ptr<APIKeyStore> keys;
        std::shared_ptr<LoginItem> loginItem;
        std::shared_ptr<SettingsController> controller;
    };

    // Reads the preferences, fills `hasKey` from the key cache, then checks the key store and
    // watches for key changes.
    static std::shared_ptr<SettingsModel> create(Setup setup);
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // "Saving…", "Saved to keyring.", … (also the login item's failure).
    static inline const std::string keyStore{PlatformWords::here().keyStore};
    static inline const std::string savingMessage = "Saving\u2026";
    static inline const std::string savedMessage = "Saved to " + keyStore + ".";
    static inline const std::string saveFailedMessage = "Could not save to " + keyStore + ".";
    static inline const std::string removedMessage = "Removed.";
    static inline const std::string removeFailedMessage = "Could not remove from " + keyStore + ".";
    static inline const std::string loginItemPrefix = "Launch at login: ";

    // --- Fields (read them; change them through the operations below) -------------------
    Observable<std::string> keyInput{""};
    // Whether an item exists, by account ("anthropic", "openai").
    Observable<std::map<std::string, bool>> hasKey;
    Observable<std::string> message{""};
    Observable<std::int64_t> hotkey{0};
    Observable<bool> writeEnabled{false};
    Observable<std::int64_t> writeHotkey{0};
    Observable<std::string> hotkeyMessage{""};
    Observable<std::string> modelID{""};
    Observable<bool> sounds{false};
    Observable<bool> livePreview{false};
    Observable<BubbleStyle> bubbleStyle{BubbleStyle::comic};
    Observable<bool> launchAtLogin{false};
    Observable<PasteKeys> rdpKeys{PasteKeys::auto_};
    Observable<std::int64_t> pasteLocal{0};
    Observable<std::int64_t> restoreLocal{0};
    Observable<std::int64_t> restoreRDP{0};
    Observable<bool> restoreClipboardRDP{false};
    Observable<bool> refocusRDP{false};
    // The applications pasted into recently, then the others the user chose keys for, each with
    // the user's choice.
    Observable<std::vector<AppPasteKeys::Row>> appKeys;

    // --- Changes (nothing happens when the value is the one held) ----------------------
    void setKeyInput(const std::string& text);
    // Refused with the collision message when it is the Write key.
    void setHotkey(std::int64_t code);
    // Refused with the collision message when it is the hold-to-talk key (0 is never refused).
    void setWriteHotkey(std::int64_t code);
    // Switching it on asks for the cloud consent of the Write provider.
    void setWriteEnabled(bool enabled);
    void setModelID(const std::string& id);
    // What the model `id` costs on this machine, in seconds per second of speech, once a final
    // transcription with it was measured.
    std::optional<double> modelCost(const std::string& id) const;
    void setSounds(bool on);
    void setLivePreview(bool on);
    void setBubbleStyle(BubbleStyle style);
    // Registers or unregisters the login item; a failure shows in `message` and the field
    // returns to the login item's real state.
    void setLaunchAtLogin(bool on);
    void setRDPKeys(PasteKeys keys);
    void setPasteLocal(std::int64_t ms);
    void setRestoreLocal(std::int64_t ms);
    void setRestoreRDP(std::int64_t ms);
    void setRestoreClipboardRDP(bool on);
    void setRefocusRDP(bool on);
    // The paste keys for one application; auto_ leaves them to the application table.
    void setAppKeys(const std::string& appId, PasteKeys keys);
    // Reads the applications pasted into again (a paste while the window is open adds one).
    void reloadAppKeys();

    // The cleanup pickers, which edit the controller's own fields.
    void chooseEngine(CleanupEngine engine);
    // A cloud engine: the engine follows it when it is a cloud engine; otherwise only the
    // provider changes and the choice counts as made "by the user".
    void chooseCloudProvider(CleanupEngine provider);

    // Saves `keyInput` for the controller's cloud provider (nothing for an empty key or an
    // engine that runs here).
    void saveKey();
    // Removes the key of the controller's cloud provider.
    void removeKey();
    // Asks the key store which keys exist (on the key-store queue) and publishes the answers.
    void refreshKeys();

    // Whether the key of `engine` is stored.
    bool hasKeyFor(CleanupEngine engine) const;
    SettingsController& controller() { return *controller_; }
    PreferenceStore& prefs() { return prefs_; }
    MainQueue& main() { return main_; }
    const PreferenceStore& prefs() const { return prefs_; }

  private:
    struct Token {};

  public:
    SettingsModel(Token, Setup setup);

  private:
    void load();
    void watchKeys();
    void applyHotkey(std::int64_t code);
    void applyWriteHotkey(std::int64_t code);
    void applyWriteKeyMonitor();
    void setHasKey(const std::string& account, bool present);

    PreferenceStore& prefs_;
    MainQueue& main_;
    std::shared_ptr<APIKeyStore> keys_;
    std::shared_ptr<LoginItem> loginItem_;
    std::shared_ptr<SettingsController> controller_;
    Subscription keysObserver_;
};
