#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/paste/ClipboardRead.h"
#include "Dictation/platform/Pasteboard.h"
#include "DictationKit/ClipboardSave.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/RDPSync.h"

// One paste into a Remote Desktop client. It is the data provider of the promised text, so
// every read by the client is seen and timed; everything else is main-thread state. Times in
// milliseconds are measured from `t0`.
class RDPPaste final : public PasteboardDataProvider,
                       public std::enable_shared_from_this<RDPPaste> {
  public:
    RDPPaste(std::string text, SavedClipboard saved, ClipboardSave::Restore restore,
             MainQueue& main);

    // Pasteboard thread: answers the text at once and hands the read's time to `onRead` on
    // the main queue.
    std::optional<std::string> provideDataForType(const std::string& type) override;
    // Pasteboard thread: tells `onFinished` on the main queue.
    void pasteboardFinishedWithDataProvider() override;
    // Pasteboard thread: a request for the list of types or for a file list goes to `onRead` on
    // the main queue like a read; other refused types say nothing about the paste.
    void pasteboardNoticedRequest(const std::string& type) override;

    // Milliseconds since t0.
    std::int64_t sinceStart() const;
    // When the client first asked for the list of types.
    std::optional<std::int64_t> formatsMs() const;

    const std::string text;
    const SavedClipboard saved;
    const ClipboardSave::Restore restore;
    const std::int64_t t0;

    // Main-thread handlers, set before the promise is written.
    std::function<void(RDPPaste&, RDPSync::Read read)> onRead;
    std::function<void(RDPPaste&)> onFinished;
    // Runs the key step with the reason text.
    std::function<void(const std::string& reason)> onChord;

    std::int64_t ourCount = 0;
    std::vector<RDPSync::Read> reads;
    // How many of `reads` have been logged.
    std::size_t readsLogged = 0;
    // When the keys could go: after the write, or at the end of the refocus.
    std::optional<std::int64_t> readyMs;
    // When the keys were due.
    std::int64_t keysDueMs = 0;
    bool chordSent = false;
    // When the posting of the keys began.
    std::optional<std::int64_t> chordMs;
    bool decided = false;
    bool over = false;
    bool refocusing = false;
    std::optional<std::int64_t> refocusMs;

  private:
    void noteRead(RDPSync::Ask ask);

    MainQueue& main_;
};
