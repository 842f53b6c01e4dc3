#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The one-line status the menu, the settings window and the status trace show. Each kind has a
// fixed text; a download adds its percentage once known and a notice carries its own text.
struct Status {
    enum class Kind {
        starting,
        loadingModel,
        downloadingModel,
        modelLoadFailed,
        modelDownloadFailed,
        ready,
        hotkeyOff,
        nothingHeard,
        tooShortOrQuiet,
        onlyFiller,
        microphoneDenied,
        allowMicrophone,
        micUnavailable,
        recording,
        recordingInstruction,
        transcribing,
        cleaningUp,
        writing,
        copiedNoAccessibility,
        // The desktop gave no paste keys (declined, or it has no way to type them): the text is
        // on the clipboard for the user to paste.
        copiedPressPaste,
        focusChanged,
        cleanupSkipped,
        notice,
    };
    Status() = default;
    // A status of a fixed kind, with no percentage and no notice (implicit: a kind reads as its
    // status).
    Status(Kind fixed) : kind(fixed) {}

    // A download of the model, `done` percent when known.
    static Status downloading(std::optional<int> done) {
        Status status(Kind::downloadingModel);
        status.percent = done;
        return status;
    }
    // A refusal or failure notice in place of the status.
    static Status showing(std::string text) {
        Status status(Kind::notice);
        status.notice = std::move(text);
        return status;
    }

    // The notice of a paste that could not write the clipboard.
    static inline const std::string clipboardFailedNotice =
        "Could not use the clipboard: nothing pasted";
    // The notice of a recording ended by the length cap of `minutes` minutes.
    static std::string recordingCappedNotice(std::int64_t minutes);
    // The notice of a recording whose microphone went away or failed.
    static inline const std::string microphoneDisconnectedNotice = "Microphone disconnected";
    // The notice of a transcription the user stopped.
    static inline const std::string transcriptionCancelledNotice = "Transcription cancelled";

    Kind kind = Kind::starting;
    // The whole percentage downloaded (downloadingModel), absent until the first progress.
    std::optional<int> percent;
    // The notice's own text (notice).
    std::string notice;

    friend bool operator==(const Status&, const Status&) = default;
};

// The text shown for `status`.
std::string statusText(const Status& status);
