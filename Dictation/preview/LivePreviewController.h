#pragma once

#include <cstdint>
#include <memory>

#include "Dictation/controller/LivePreview.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/PreviewDisplay.h"
#include "DictationKit/PreviewGate.h"

class AbortFlag;
class PreferenceStore;
struct WhisperResult;

// The live preview: every 0.5 s while a recording runs, the last 30 s of audio are transcribed
// on the whisper queue with a reduced context, and a result that looks like speech is shown in
// the bubble. All state lives on the main queue; a run shares only its abort flag with it.
class LivePreviewController final : public LivePreview,
                                    public std::enable_shared_from_this<LivePreviewController> {
    struct Key {
        explicit Key() = default;
    };

  public:
    // Sample rate of the recorder's clips.
    static constexpr double sampleRate = 16000.0;
    // Delay before "Listening…" comes up.
    static constexpr std::int64_t listeningDelayMs = 150;

    static std::shared_ptr<LivePreviewController> create(MainQueue& main, PreferenceStore& prefs,
                                                         std::unique_ptr<PreviewBubble> bubble);
    LivePreviewController(Key, MainQueue& main, PreferenceStore& prefs,
                          std::unique_ptr<PreviewBubble> bubble);
    ~LivePreviewController() override;
    LivePreviewController(const LivePreviewController&) = delete;
    LivePreviewController& operator=(const LivePreviewController&) = delete;

    void start(std::shared_ptr<Transcriber> whisper, TaskQueue& whisperQueue,
               TailProvider tail) override;
    void stop() override;

    int runs() const override { return runs_; }
    int shown() const override { return static_cast<int>(display_.shown); }
    int skipped() const override { return skipped_; }
    PreviewBubble& bubble() override { return *bubble_; }

    // The gate as it stands (tests look at busy and the generation).
    const PreviewGate& gate() const { return gate_; }

  private:
    void scheduleTick();
    void tick();
    void runDone(std::int64_t generation, const WhisperResult& result, double audioSeconds);

    MainQueue& main_;
    PreferenceStore& prefs_;
    std::unique_ptr<PreviewBubble> bubble_;
    PreviewGate gate_;
    std::shared_ptr<WorkItem> timer_;
    std::shared_ptr<AbortFlag> abort_;
    std::shared_ptr<WorkItem> pendingShow_;
    PreviewDisplay display_;
    int runs_ = 0;
    int skipped_ = 0;
    // What the current recording transcribes with.
    std::shared_ptr<Transcriber> whisper_;
    TaskQueue* whisperQueue_ = nullptr;
    TailProvider tail_;
};
