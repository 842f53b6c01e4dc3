#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/ClipboardSave.h"
#include "DictationKit/PasteMethod.h"
#include "DictationKit/PasteSteps.h"

// The texts of the paste log that the Paster builds from its own measurements.
namespace PasteNotes {

// "prev=early", "prev=cache", …
std::string prev(ClipboardSave::Source source);

// The focused application the paste went to: "app=org.kde.kate", "app=unknown" when the desktop
// does not tell it; "app=Emacs (the user's keys)" when the keys are those the user chose for it.
std::string app(const std::string& appId, bool usersKeys = false);

// When the clipboard read did not answer in time: "the previous clipboard didn't answer
// (reading <type>); " and whether the last copy read at this change count will be restored.
std::optional<std::string> slowClipboard(const std::optional<std::string>& slowType,
                                         ClipboardSave::Source source);

// The keys of `method` as the paste lines name them, as they are posted on Linux: "ctrl+v" (the
// ordinary chord and Ctrl+V alike), "ctrl+shift+v", "shift+insert".
std::string keys(PasteMethod method);

// The line of a local paste.
struct LocalLine {
    PasteMethod method = PasteMethod::cmdV;
    std::int64_t hotkeyMs = 0;
    std::string types;
    std::int64_t pasteMs = 0;
    std::int64_t restoreMs = 0;
    ClipboardSave::Restore restore = ClipboardSave::Restore::on;
    std::size_t saved = 0;
    ClipboardSave::Source source = ClipboardSave::Source::none;
    std::string appId;
    bool usersKeys = false;
    std::vector<PasteSteps::Step> steps;
};
std::string localLine(const LocalLine& line);

// The line of a Remote Desktop paste.
struct RDPLine {
    PasteMethod method = PasteMethod::cmdV;
    std::int64_t hotkeyMs = 0;
    std::string type;
    std::string reason;
    std::int64_t chordMs = 0;
    ClipboardSave::Restore restore = ClipboardSave::Restore::on;
    std::size_t saved = 0;
    ClipboardSave::Source source = ClipboardSave::Source::none;
    std::string appId;
    bool usersKeys = false;
    std::vector<PasteSteps::Step> steps;
};
std::string rdpLine(const RDPLine& line);

}  // namespace PasteNotes
