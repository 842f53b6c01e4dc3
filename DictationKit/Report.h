#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "DictationKit/CleanupEngine.h"
#include "DictationKit/CleanupSkip.h"

// The cleanup problem report: a pre-filled draft for the user's mail application, built as a
// mailto: URL, and the short texts about a skipped on-device cleanup. Nothing here sends
// anything.
namespace Report {

inline const std::string menuTitle = "Report a cleanup problem\u2026";
// How long the skipped-cleanup status stays before the status reads ready again, in seconds.
inline constexpr double skippedStatusSeconds = 4;
// The support address the draft is addressed to: the build's configured address.
extern const std::string supportAddress;
inline const std::string sheetTitle = "Report a cleanup problem";
inline const std::string sheetNote =
    "Opens a draft in your mail app. Nothing is sent until you send it. Mail may save the draft.";
inline const std::string includeTitle = "Include my last dictation (original and cleaned text)";
inline const std::string noRecentDictation = "No recent dictation.";
inline const std::string continueTitle = "Continue";
inline const std::string cancelTitle = "Cancel";
inline const std::string noTranscriptLine = "No transcript is included.";
inline const std::string transcriptLine =
    "Contains your last dictation \u2014 edit before sending.";
inline constexpr std::size_t maxChars = 1500;
inline constexpr std::size_t maxEncodedBytes = 4096;
inline const std::string clipMarker = "\u2026 [truncated]";
inline const std::string subject = "Talvex cleanup problem";

// The last dictation as the report sees it.
struct Dictation {
    std::string original;  // the raw transcript that went into cleanup
    std::string cleaned;   // the cleanup's outcome, or a note when it was skipped

    // The record of a finished cleanup of `raw` that gave `result`, with the skip when the raw
    // transcript was used.
    static Dictation after(const std::string& raw, const std::string& result,
                           const std::optional<CleanupSkip>& skip);

    bool operator==(const Dictation&) const = default;
};

// "Last on-device cleanup skipped: " + the reason.
std::string lastSkipLine(const std::string& reason);

// Whether a finished cleanup earns the "skipped" note: on-device was the engine and it skipped.
bool showsSkipNote(CleanupEngine effective, const std::optional<CleanupSkip>& skip);

// The dictation when the user chose to include it, else nothing.
std::optional<Dictation> included(const std::optional<Dictation>& dictation, bool checked);

// Every line feed not already preceded by a carriage return gets one.
std::string crlf(const std::string& s);

// `s` through `crlf`, then percent-encoded for a URL query, with & = + ? # always encoded. An
// invalid UTF-8 sequence is encoded as U+FFFD, so encoding never fails.
std::string encoded(const std::string& s);

// `s` unchanged when it has at most `max` characters and encodes to at most `maxEncoded` bytes;
// otherwise a prefix of whole characters, backed off to a nearby word break, followed by
// `clipMarker`, that together stay within both limits. When even the marker alone does not fit
// in `maxEncoded`, the result is empty.
std::string clip(const std::string& s, std::size_t max, std::size_t maxEncoded);

// The draft's body text.
std::string body(const std::string& version, const std::string& os, CleanupEngine engine,
                 const std::optional<std::string>& lastSkip,
                 const std::optional<Dictation>& dictation);

// "mailto:" + recipient + subject + body, every part percent-encoded.
std::string mailto(const std::string& to, const std::string& version, const std::string& os,
                   CleanupEngine engine, const std::optional<std::string>& lastSkip,
                   const std::optional<Dictation>& dictation);

}  // namespace Report
