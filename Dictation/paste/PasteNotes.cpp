#include "Dictation/paste/PasteNotes.h"

#include "DictationKit/RDPSync.h"

namespace PasteNotes {

std::string keys(PasteMethod method) {
    switch (method) {
        // The ordinary paste chord posts Control too: the Command key is Control on Linux.
        case PasteMethod::cmdV:
        case PasteMethod::ctrlV:
            return "ctrl+v";
        case PasteMethod::ctrlShiftV:
            return "ctrl+shift+v";
        case PasteMethod::shiftInsert:
            return "shift+insert";
    }
    return "ctrl+v";
}

std::string prev(ClipboardSave::Source source) {
    return "prev=" + rawValue(source);
}

std::string app(const std::string& appId, bool usersKeys) {
    return "app=" + (appId.empty() ? std::string("unknown") : appId) +
           (usersKeys ? " (the user's keys)" : "");
}

std::optional<std::string> slowClipboard(const std::optional<std::string>& slowType,
                                         ClipboardSave::Source source) {
    if (!slowType) {
        return std::nullopt;
    }
    return "the previous clipboard didn't answer (reading " + *slowType + "); " +
           (source == ClipboardSave::Source::cache
                ? "restoring the last copy read at this changeCount"
                : "not restored");
}

std::string localLine(const LocalLine& l) {
    return "paste rdp=false keys=" + keys(l.method) + " hotkey-wait=" + std::to_string(l.hotkeyMs) +
           "ms types=" + l.types + " pasteDelay=" + std::to_string(l.pasteMs) +
           " restoreDelay=" + std::to_string(l.restoreMs) + " restore=" + rawValue(l.restore) +
           " saved=" + std::to_string(l.saved) + " item(s) " + prev(l.source) + " " +
           app(l.appId, l.usersKeys) + " " + PasteSteps::line(l.steps);
}

std::string rdpLine(const RDPLine& l) {
    return "paste rdp=true keys=" + keys(l.method) + " hotkey-wait=" + std::to_string(l.hotkeyMs) +
           "ms types=" + l.type + " (promised) chord=" + l.reason + " at " +
           std::to_string(l.chordMs) + "ms restore=" + rawValue(l.restore) +
           " saved=" + std::to_string(l.saved) + " item(s) " + prev(l.source) + " " +
           app(l.appId, l.usersKeys) + " " + PasteSteps::line(l.steps);
}

}  // namespace PasteNotes
