#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/controller/AppWindows.h"
#include "Dictation/controller/CleanupProviders.h"
#include "Dictation/controller/LivePreview.h"
#include "Dictation/controller/OnDeviceService.h"
#include "Dictation/controller/Paster.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/keys/APIKeyCache.h"
#include "Dictation/platform/Permissions.h"
#include "Dictation/platform/SystemSounds.h"
#include "Dictation/platform/Workspace.h"
#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CleanupSkip.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/FocusTarget.h"
#include "DictationKit/HotkeyMode.h"
#include "DictationKit/Observable.h"
#include "DictationKit/Report.h"
#include "DictationKit/Status.h"
#include "DictationKit/Subscription.h"
#include "DictationKit/WriteFailure.h"
#include "DictationKit/WriteGate.h"
#include "DictationKit/WriteRefusal.h"

class AbortFlag;
class AudioRecorder;
class PreferenceStore;
class Transcriber;
struct WhisperResult;

// The dictation controller: runs one dictation from key down to paste, holds the status line,
// the notices and the record of the last dictation. One lives for the whole process; everything
// here runs on the main thread except the transcription job on `whisperQueue`.
class DictationController : public std::enable_shared_from_this<DictationController> {
  public:
    // Everything the controller works with, given at creation.
    struct Services {
        MainQueue& main;
        PreferenceStore& prefs;
        // The dictation key (from "hotkeyCode") and the Write key (the effective Write key code).
        std::shared_ptr<Hotkey> hotkey;
        std::shared_ptr<Hotkey> writeHotkey;
        std::shared_ptr<AudioRecorder> recorder;
        // The serial "whisper" queue: transcriptions and model loading.
        std::shared_ptr<TaskQueue> whisperQueue;
        std::shared_ptr<LivePreview> preview;
        std::shared_ptr<Paster> paster;
        std::shared_ptr<Permissions> permissions;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<SystemSounds> sounds;
        std::shared_ptr<AppWindows> windows;
        std::shared_ptr<APIKeyCache> keys;
        // The on-device model's availability, context size and warm-ups.
        std::shared_ptr<OnDeviceService> onDevice;
        std::shared_ptr<CleanupProviders> providers;
    };

    // Reads the engine and the cloud provider from the preferences and tells the Paster where to
    // ask for the current hotkey's code.
    static std::shared_ptr<DictationController> create(Services services);
    DictationController(const DictationController&) = delete;
    DictationController& operator=(const DictationController&) = delete;

    // --- Fields (published ones notify observers; written on the main thread only) ---------
    Observable<Status> status{Status{Status::Kind::starting}};
    Observable<bool> isRecording{false};
    Observable<std::string> lastRaw{""};
    Observable<bool> lastWasCleaned{false};
    std::optional<Report::Dictation> lastDictation;
    Observable<CleanupEngine> engine{CleanupEngine::claude};
    Observable<CleanupEngine> cloudProvider{CleanupEngine::claude};
    Observable<std::string> engineMessage{""};
    Observable<std::string> lastSkip{""};
    // How many vocabulary terms the loaded model's prompt could not hold.
    Observable<std::int64_t> vocabularyLeftOut{0};
    // The application the last paste went to with the ordinary keys because nobody knew its
    // keys (not the user, the paste-keys setting nor the application table): the menu offers
    // to set them. Empty after any other paste.
    Observable<std::string> pasteKeysApp{""};
    const std::shared_ptr<Hotkey> hotkey;
    const std::shared_ptr<Hotkey> writeHotkey;
    HotkeyMode mode = HotkeyMode::dictate;
    Observable<std::string> notice{""};
    const std::shared_ptr<AudioRecorder> recorder;
    // The loaded transcriber; absent until a model has loaded.
    std::shared_ptr<Transcriber> whisper;
    // The id of the loaded transcriber's model; empty while none is loaded.
    std::string whisperModel;
    const std::shared_ptr<TaskQueue> whisperQueue;
    std::chrono::system_clock::time_point pressStart;
    std::optional<FocusTarget> pasteTarget;
    const std::shared_ptr<LivePreview> preview;
    Observable<bool> busy{false};
    // A cloud confirmation dialog is queued or open; the dialog's answer clears it.
    bool confirming = false;
    // The cloud engine whose confirmation is due when the current dictation ends.
    std::optional<CleanupEngine> askConfirmAfterPaste;
    // The next ready status is replaced by the skip note.
    bool skipNote = false;

    // The dictation key currently has an event tap.
    bool hotkeyActive() const;
    // Ready, or hotkey off while the dictation key has no tap.
    Status readyStatus() const;
    // The key code of the key that started the current or last recording.
    std::int64_t currentHotkeyCode() const;

    // Installs the callbacks on the two monitors (down, up, cancel; Escape on the dictation
    // key's); each holds the controller weakly.
    void installHotkeyCallbacks();

    // Hands the stored vocabulary to the loaded transcriber (on the whisper queue) and publishes
    // how many terms were left out; nothing while no model is loaded.
    void applyVocabulary();
    // A transcription can be cancelled once it has run this long. A cancel sooner is ignored: a
    // short one ends by itself, and a quick Escape is more likely meant for the application.
    static constexpr std::int64_t cancellableAfterMs = 3000;

    // --- Operations (main thread) -----------------------------------------------------
    void startRecording(HotkeyMode mode);
    void stopRecording();
    void cancelRecording();
    // Stops the final transcription under way once it has run `cancellableAfterMs`: nothing is
    // pasted, the status goes back to Ready with the "Transcription cancelled" notice.
    void cancelTranscription();
    void pasteRawInstead();
    // Ends an attempt: hides the bubble, clears `busy`, sets the status, runs the deferred skip
    // note and cloud confirmation.
    void finish(const Status& status);
    // A refusal or failure notice in the status line and the bubble for 4 s.
    void showNotice(const std::string& text);
    void clearNotice(const std::string& text);
    // Dictated text is flattened to one line; Write replies keep their line breaks.
    void paste(const std::string& text, bool keepLineBreaks);
    // Ends the attempt by the paste's outcome: "Ready", the focus-changed status, or the
    // clipboard notice when nothing could be pasted.
    void pasteFinished(PasteOutcome outcome);
    // Queues one cloud confirmation dialog, unless one is queued or open already.
    void askCloudConfirmation(CleanupEngine engine, ConsentDialog dialog);

    // The platform, windows and preferences the controller works with (for the start-up
    // sequence and the shell).
    MainQueue& main() { return main_; }
    PreferenceStore& prefs() { return prefs_; }
    Permissions& permissions() { return *permissions_; }
    Workspace& workspace() { return *workspace_; }
    SystemSounds& sounds() { return *sounds_; }
    AppWindows& windows() { return *windows_; }
    APIKeyCache& keys() { return *keys_; }
    OnDeviceService& onDevice() { return *onDevice_; }
    Paster& paster() { return *paster_; }

  private:
    // The final transcription under way: its stop flag and when it was queued.
    struct Transcription {
        std::shared_ptr<AbortFlag> stop;
        std::int64_t startMs = 0;
    };

    explicit DictationController(Services services);

    // A key down: starts a recording, or in toggle use stops the transcription under way.
    void keyDown(HotkeyMode mode);
    // Ends recording `id` before its key was let go (the cap, a lost microphone): the clip so
    // far is transcribed as usual and `text` is shown as a notice.
    void endRecordingEarly(std::uint64_t id, const std::string& line, const std::string& text);
    void cancelCap();

    void transcribed(const std::string& text, HotkeyMode jobMode);
    // Applies the vocabulary again each time it is stored.
    void watchVocabulary();
    // `transcript` with the stored replacements applied.
    std::string replaced(const std::string& transcript) const;
    // Stores what the final transcription of `audioSeconds` took on `model`, per second of audio.
    void recordSpeechCost(const std::string& model, std::int64_t tookMs, double audioSeconds);
    void runDictation(const std::string& raw);
    void cleanupFinished(const std::string& after, const std::string& line,
                         const std::optional<CleanupSkip>& skip, const std::string& raw,
                         CleanupEngine effective);
    void runWrite(const std::string& instruction);
    void writeFinished(const std::optional<std::string>& text, const std::string& line,
                       const std::optional<WriteFailure>& failure, CleanupEngine provider);
    // The Write gate's answer for the current cloud provider, without waiting for the key cache.
    std::optional<WriteRefusal> writeRefusal() const;
    bool confirmed(CleanupEngine engine) const;
    // The refusal for the log: its case name and provider, "noKey(openai)".
    static std::string refusalText(const WriteRefusal& refusal);
    void playSound(SoundEvent event);
    PreviewBubble& bubble() { return preview->bubble(); }

    // The application of the paste under way whose keys nobody knows; empty when they are known.
    std::string unknownKeysApp_;

    MainQueue& main_;
    PreferenceStore& prefs_;
    std::shared_ptr<Paster> paster_;
    std::shared_ptr<Permissions> permissions_;
    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<SystemSounds> sounds_;
    std::shared_ptr<AppWindows> windows_;
    std::shared_ptr<APIKeyCache> keys_;
    std::shared_ptr<OnDeviceService> onDevice_;
    std::shared_ptr<CleanupProviders> providers_;
    Subscription vocabularyWatch_;
    // Counts recordings, so that a late cap or lost-microphone event ends only its own.
    std::uint64_t recordingId_ = 0;
    std::shared_ptr<WorkItem> capTimer_;
    std::optional<Transcription> transcription_;
    // The status a notice shown during a dictation replaced; it comes back when the notice ends.
    Status beneathNotice_{Status::Kind::ready};
};
