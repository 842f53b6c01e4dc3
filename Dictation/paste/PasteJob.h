#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/controller/Paster.h"
#include "Dictation/paste/ClipboardRead.h"
#include "DictationKit/ClipboardSave.h"
#include "DictationKit/FocusTarget.h"
#include "DictationKit/PasteMethod.h"
#include "DictationKit/PasteSteps.h"
#include "DictationKit/PasteTiming.h"

// One paste on its way from the save to the restore (main thread, except the key posting,
// which only reads it).
struct PasteJob {
    std::string text;
    std::optional<FocusTarget> target;
    Paster::Done done;

    bool rdp = false;
    // The focused application's id at the paste, which chose the path and the keys; empty when
    // the desktop does not tell it.
    std::string appId;
    PasteTiming timing;
    PasteMethod method = PasteMethod::cmdV;
    // Where the keys came from (the user's choice for the application, the setting, the table).
    PasteKeysFrom keysFrom = PasteKeysFrom::ordinary;
    std::uint64_t releaseMask = 0;
    std::int64_t t0 = 0;

    // The stages measured so far, in order.
    std::vector<PasteSteps::Step> steps;

    // The save's outcome.
    std::optional<SavedClipboard> saved;
    ClipboardSave::Source source = ClipboardSave::Source::none;
    std::optional<std::string> slowType;
    ClipboardSave::Restore restore = ClipboardSave::Restore::unsaved;

    // The change count right after the paste's own write.
    std::int64_t ourCount = 0;
    std::int64_t writeMs = 0;
    std::int64_t hotkeyMs = 0;

    // The PRIMARY selection, for targets that paste it: what was saved, its restore case, and
    // the change count right after our write (absent when the text is not on it).
    std::optional<SavedClipboard> primarySaved;
    ClipboardSave::Restore primaryRestore = ClipboardSave::Restore::unsaved;
    std::optional<std::int64_t> primaryCount;

    std::size_t savedCount() const { return saved ? (*saved)->size() : 0; }
    // The saved clipboard, empty when nothing was saved.
    SavedClipboard savedOrEmpty() const {
        return saved ? *saved : std::make_shared<const ClipboardSave::Items>();
    }
};
