#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/controller/Paster.h"
#include "Dictation/paste/ClipboardRead.h"
#include "Dictation/paste/PasteJob.h"
#include "Dictation/paste/PasteKeysJob.h"
#include "Dictation/paste/PasterServices.h"
#include "Dictation/paste/RDPPaste.h"
#include "DictationKit/ClipboardMemo.h"
#include "DictationKit/RDPSync.h"

// The Paster of the process: saves the clipboard, writes the text, posts the paste keys into
// the focused application and puts the previous clipboard back; a Remote Desktop client is
// paced by its own reads of the text. Every operation starts on the main thread; only the key
// posting runs on the "paste" queue and only the clipboard reads on the read queue.
class SystemPaster final : public Paster, public std::enable_shared_from_this<SystemPaster> {
  public:
    using Read = ClipboardRead;
    using Waiter = ClipboardRead::Waiter;

    explicit SystemPaster(PasterServices services);

    void paste(const std::string& text, const std::optional<FocusTarget>& target,
               std::int64_t preMs, Done done) override;
    void copy(const std::string& text) override;
    void prepare() override;
    void warmUp() override;
    void setHotkeyCodeSource(KeyCodeSource source) override;

    // The most recently started clipboard read, and what the Paster remembers about the
    // clipboard (main thread).
    const std::shared_ptr<Read>& pendingRead() const { return pendingRead_; }
    const ClipboardMemo<SavedClipboard>& memo() const { return memo_; }
    // The Remote Desktop paste whose text is on the clipboard, if any (main thread).
    const std::shared_ptr<RDPPaste>& currentRDPPaste() const { return currentRDP_; }

  private:
    using Job = std::shared_ptr<PasteJob>;
    // The save's outcome: the saved clipboard, where it came from, and the type a read was
    // stuck on when the paste stopped waiting for it.
    struct Saved {
        std::optional<SavedClipboard> items;
        ClipboardSave::Source source = ClipboardSave::Source::none;
        std::optional<std::string> slowType;
    };
    using SaveDone = std::function<void(Saved)>;

    // The clipboard reads and the save of one paste.
    std::shared_ptr<Read> startRead(std::int64_t count);
    void readFinished(const std::shared_ptr<Read>& read, std::optional<ClipboardSave::Items> items);
    void save(SaveDone done);
    void waitForRead(const std::shared_ptr<Read>& read, std::int64_t count,
                     ClipboardSave::Source from, std::int64_t ms, SaveDone done);
    void saved(const Job& job, Saved result);

    // The restores.
    void restoreClipboard(std::int64_t ourCount, ClipboardSave::Restore restore,
                          const SavedClipboard& items);
    // A clipboard (or the selection) whose saved contents were marked secret is never put
    // back: while it still holds our text it is emptied, else it is left as it is.
    enum class SecretDrop { cleared, changed, failed };
    SecretDrop dropSecret(Pasteboard& board, ClipboardMemo<SavedClipboard>& memo,
                          std::int64_t ourCount);
    static std::string secretNote(SecretDrop drop);
    void clearLater(std::int64_t ourCount);
    void logUnsaved(std::int64_t ourCount);
    // Writes one item holding `text` and empty data for each marker; the change count right
    // after, or nothing when the clipboard could not be written.
    std::optional<std::int64_t> writeText(const std::string& text,
                                          const std::vector<std::string>& markers);

    // The PRIMARY selection of targets that paste it (Shift+Insert): saved after the clipboard,
    // written before it, and put back by the clipboard's rules and delays.
    bool usesPrimary(const Job& job) const;
    void savePrimary(const Job& job, const std::function<void()>& then);
    void primarySaved(const Job& job, std::int64_t start, std::optional<SavedClipboard> items);
    bool writePrimary(const Job& job);
    void restorePrimaryAfter(const Job& job, std::int64_t ms);
    void restorePrimary(std::int64_t ourCount, ClipboardSave::Restore restore,
                        const SavedClipboard& items);
    void clearPrimaryLater(std::int64_t ourCount);

    // Puts the job's application first in the recent list, with the keys posted into it.
    void remember(const Job& job);

    // The local paste.
    void pasteLocal(const Job& job);
    void finishLocal(const Job& job, const PasteKeysRun& run);
    void focusMoved(const Job& job);

    // The Remote Desktop paste.
    void pasteRDP(const Job& job);
    void refocusSelf(const Job& job, const std::shared_ptr<RDPPaste>& rdp, std::int64_t startMs);
    void refocusTarget(const Job& job, const std::shared_ptr<RDPPaste>& rdp, std::int64_t startMs,
                       RDPSync::Poll selfStep);
    void lookForTarget(const Job& job, const std::shared_ptr<RDPPaste>& rdp, std::int64_t startMs,
                       RDPSync::Poll selfStep, std::int64_t targetStart);
    void scheduleKeys(const std::shared_ptr<RDPPaste>& rdp);
    void checkKeys(const std::shared_ptr<RDPPaste>& rdp);
    void rdpKeys(const Job& job, const std::shared_ptr<RDPPaste>& rdp, const std::string& reason);
    void finishRDP(const Job& job, const std::shared_ptr<RDPPaste>& rdp, const std::string& reason,
                   const PasteKeysRun& run);
    void rdpRead(RDPPaste& rdp, RDPSync::Read read);
    void logReads(RDPPaste& rdp);
    void decide(const std::shared_ptr<RDPPaste>& rdp);

    TaskQueue& pasteQueue();
    PasteKeysDevices devices() const;
    // Runs `task` on the main queue later, with this Paster if it still exists.
    void after(std::int64_t ms, std::function<void(SystemPaster&)> task);
    std::int64_t now() const { return services_.main.nowMs(); }

    PasterServices services_;
    KeyCodeSource hotkeyCode_;
    std::shared_ptr<Read> pendingRead_;
    ClipboardMemo<SavedClipboard> memo_;
    ClipboardMemo<SavedClipboard> primaryMemo_;
    std::shared_ptr<RDPPaste> currentRDP_;
};
