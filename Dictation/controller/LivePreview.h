#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TaskQueue;
class Transcriber;

// The one floating text bubble near the pointer: the live preview's words and the controller's
// short texts. Main thread only.
class PreviewBubble {
  public:
    virtual ~PreviewBubble() = default;
    // Shows `text`, bringing the bubble up first when it is hidden.
    virtual void show(const std::string& text) = 0;
    virtual bool isVisible() const = 0;
    virtual void hide() = 0;
};

// Partial transcripts shown in the bubble while the hotkey is held. Main thread only.
class LivePreview {
  public:
    // The last `count` recorded samples.
    using TailProvider = std::function<std::vector<float>(std::size_t count)>;
    virtual ~LivePreview() = default;

    // Right after a recording started, with the loaded transcriber and the transcription queue.
    virtual void start(std::shared_ptr<Transcriber> whisper, TaskQueue& whisperQueue,
                       TailProvider tail) = 0;
    // At key up and on cancel; aborts a preview run in flight. Does not hide the bubble.
    virtual void stop() = 0;

    // Counters of the current recording: runs started, texts shown, ticks skipped.
    virtual int runs() const = 0;
    virtual int shown() const = 0;
    virtual int skipped() const = 0;

    virtual PreviewBubble& bubble() = 0;
};
