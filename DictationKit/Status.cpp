#include "DictationKit/Status.h"

#include "DictationKit/PlatformWords.h"
#include "DictationKit/Write.h"

namespace {

std::string fixedText(Status::Kind kind) {
    using Kind = Status::Kind;
    switch (kind) {
        case Kind::starting:
            return "Starting\u2026";
        case Kind::loadingModel:
            return "Loading model\u2026";
        case Kind::downloadingModel:
            return "Downloading model\u2026";
        case Kind::modelLoadFailed:
            return "Model load failed";
        case Kind::modelDownloadFailed:
            return "Model download failed";
        case Kind::ready:
            return "Ready";
        case Kind::hotkeyOff:
            return "Hotkey off: needs " + std::string(PlatformWords::here().pastePermission);
        case Kind::nothingHeard:
            return "Ready (nothing heard)";
        case Kind::tooShortOrQuiet:
            return "Ready (too short or quiet)";
        case Kind::onlyFiller:
            return "Ready (only filler)";
        case Kind::microphoneDenied:
            return "Microphone access denied";
        case Kind::allowMicrophone:
            return "Allow microphone access, then try again";
        case Kind::micUnavailable:
            return "Mic unavailable";
        case Kind::recording:
            return "Recording\u2026";
        case Kind::recordingInstruction:
            return "Recording instruction\u2026";
        case Kind::transcribing:
            return "Transcribing\u2026";
        case Kind::cleaningUp:
            return "Cleaning up\u2026";
        case Kind::writing:
            return std::string(Write::bubbleText);
        case Kind::copiedNoAccessibility:
            return "Copied (no " + std::string(PlatformWords::here().pastePermission) +
                   " to paste)";
        case Kind::copiedPressPaste:
            return "Copied: press " + std::string(PlatformWords::here().pasteChord);
        case Kind::focusChanged:
            return "Copied: focus changed, press " + std::string(PlatformWords::here().pasteChord);
        case Kind::cleanupSkipped:
            return "Pasted raw (on-device cleanup skipped)";
        case Kind::notice:
            return "";
    }
    return "";
}

}  // namespace

std::string Status::recordingCappedNotice(std::int64_t minutes) {
    return "Recording stopped at " + std::to_string(minutes) +
           (minutes == 1 ? " minute" : " minutes");
}

std::string statusText(const Status& status) {
    if (status.kind == Status::Kind::notice) {
        return status.notice;
    }
    std::string text = fixedText(status.kind);
    if (status.kind == Status::Kind::downloadingModel && status.percent) {
        text += " " + std::to_string(*status.percent) + "%";
    }
    return text;
}
