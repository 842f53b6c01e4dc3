// Writing this system's text, and putting the previous clipboard back.
#include "Dictation/base/Log.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/Pasteboard.h"
#include "DictationKit/ClipboardMarkers.h"

std::optional<std::int64_t> SystemPaster::writeText(const std::string& text,
                                                    const std::vector<std::string>& markers) {
    PasteboardItem item;
    item.setString(text, PasteboardTypeString);
    for (const auto& marker : markers) {
        item.setData({}, marker);
    }
    if (!services_.pasteboard->writeObjects({item})) {
        return std::nullopt;
    }
    return services_.pasteboard->changeCount();
}

void SystemPaster::restoreClipboard(std::int64_t ourCount, ClipboardSave::Restore restore,
                                    const SavedClipboard& items) {
    Pasteboard& pasteboard = *services_.pasteboard;
    if (restore == ClipboardSave::Restore::secret) {
        const SecretDrop drop = dropSecret(pasteboard, memo_, ourCount);
        log("clipboard " + secretNote(drop));
        if (drop == SecretDrop::failed) {
            clearLater(ourCount);
        }
        return;
    }
    if (pasteboard.changeCount() != ourCount) {
        log("clipboard changed since paste; not restoring");
        return;
    }
    const bool cleared = restore == ClipboardSave::Restore::cleared;
    bool written = false;
    if (cleared) {
        written = pasteboard.clearContents();
    } else {
        written = pasteboard.writeObjects(writableItems(*items));
    }
    if (!written) {
        // Our text is still there and still known as ours.
        log("clipboard restore failed: the clipboard could not be written");
        return;
    }
    memo_.restored(pasteboard.changeCount(),
                   cleared ? std::make_shared<const ClipboardSave::Items>() : items);
    if (cleared) {
        log("clipboard cleared: it was empty before the paste");
    }
}

SystemPaster::SecretDrop SystemPaster::dropSecret(Pasteboard& board,
                                                  ClipboardMemo<SavedClipboard>& memo,
                                                  std::int64_t ourCount) {
    if (board.changeCount() != ourCount) {
        // What the memo held from before (the secret among it) is of no use any more.
        memo.keepOnly(board.changeCount());
        return SecretDrop::changed;
    }
    if (!board.clearContents()) {
        return SecretDrop::failed;
    }
    // The memo forgets the secret it held as the contents before our text.
    memo.restored(board.changeCount(), std::make_shared<const ClipboardSave::Items>());
    return SecretDrop::cleared;
}

std::string SystemPaster::secretNote(SecretDrop drop) {
    switch (drop) {
        case SecretDrop::cleared:
            return "not restored: marked secret; our text cleared";
        case SecretDrop::changed:
            return "not restored: marked secret; changed since paste, left as it is";
        case SecretDrop::failed:
            return "not restored: marked secret; our text could not be cleared now, cleared "
                   "after " +
                   std::to_string(ClipboardMarkers::fallbackClearSeconds) + " s if still ours";
    }
    return "";
}

void SystemPaster::clearLater(std::int64_t ourCount) {
    after(ClipboardMarkers::fallbackClearSeconds * 1000, [ourCount](SystemPaster& self) {
        Pasteboard& pasteboard = *self.services_.pasteboard;
        if (pasteboard.changeCount() == ourCount && pasteboard.clearContents()) {
            log("copied text cleared after " +
                std::to_string(ClipboardMarkers::fallbackClearSeconds) + " s");
        }
    });
}

void SystemPaster::logUnsaved(std::int64_t ourCount) {
    log("restore unsaved: the previous clipboard couldn't be read; our text is cleared after " +
        std::to_string(ClipboardMarkers::fallbackClearSeconds) + " s if still ours");
    clearLater(ourCount);
}
