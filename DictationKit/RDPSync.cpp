#include "DictationKit/RDPSync.h"

#include <algorithm>

namespace RDPSync {

namespace {

std::string ms(std::int64_t value) {
    return std::to_string(value) + "ms";
}

std::string stepText(const Poll& step) {
    switch (step.kind) {
        case Poll::Kind::ok:
            return "after " + ms(step.afterMs);
        case Poll::Kind::gaveUp:
            return "NOT after " + ms(step.afterMs);
        case Poll::Kind::again:
            return "pending";
    }
    return "pending";
}

}  // namespace

Poll poll(std::int64_t sinceMs, std::int64_t nowMs, bool ok, std::int64_t maxMs) {
    const std::int64_t d = nowMs - sinceMs;
    if (ok) {
        return Poll::ok(d);
    }
    if (d < maxMs) {
        return Poll::again();
    }
    return Poll::gaveUp(d);
}

Ask askOf(const std::string& type) {
    if (type == "TARGETS") {
        return Ask::formats;
    }
    if (type == "text/uri-list") {
        return Ask::files;
    }
    return Ask::text;
}

Keys keys(std::int64_t readyMs, const std::optional<std::int64_t>& formatsMs, std::int64_t nowMs) {
    const std::int64_t latestMs = readyMs + chordDelayMs;
    Keys decision = Keys::latest(latestMs);
    if (formatsMs.has_value() && *formatsMs + formatsSettleMs <= latestMs) {
        decision = Keys::formats(std::max(readyMs, *formatsMs + formatsSettleMs));
    }
    return nowMs < decision.ms ? Keys::wait(decision.ms) : decision;
}

std::string chordReason(const Keys& keys, std::int64_t readyMs,
                        const std::optional<std::int64_t>& formatsMs, bool refocused) {
    std::string reason = ms(keys.ms - readyMs) + (refocused ? " after refocus" : " after write");
    if (!formatsMs.has_value()) {
        return reason + " (no formats request)";
    }
    if (keys.kind == Keys::Kind::formats) {
        return reason + ", " + ms(keys.ms - *formatsMs) + " after the formats request";
    }
    return reason + " (formats request at " + ms(*formatsMs) + ")";
}

Restore restore(std::int64_t chordMs, const std::vector<Read>& reads, std::int64_t nowMs) {
    std::optional<Read> firstAfter;
    bool readBefore = false;
    bool textRead = false;
    bool listed = false;
    for (const Read& read : reads) {
        listed = listed || read.ask == Ask::formats;
        textRead = textRead || read.ask == Ask::text;
        if (read.ask == Ask::formats) {
            continue;
        }
        if (read.ms > chordMs && read.ms <= chordMs + postChordWindowMs) {
            if (!firstAfter || read.ms < firstAfter->ms) {
                firstAfter = read;
            }
        } else if (read.ms <= chordMs && read.ask == Ask::text) {
            readBefore = true;
        }
    }
    if (firstAfter.has_value()) {
        return firstAfter->ask == Ask::text ? Restore::at(firstAfter->ms + graceMs)
                                            : Restore::failed(firstAfter->ms);
    }
    if (readBefore) {
        const std::int64_t at = chordMs + preChordRestoreMs;
        return nowMs >= at ? Restore::preChord(at) : Restore::wait(at);
    }
    const std::int64_t windowEnd = chordMs + postChordWindowMs;
    if (nowMs < windowEnd) {
        return Restore::wait(windowEnd);
    }
    return Restore::none(!textRead, listed);
}

std::optional<std::string> log(const Restore& restore, std::int64_t chordMs) {
    switch (restore.kind) {
        case Restore::Kind::wait:
            return std::nullopt;
        case Restore::Kind::at:
            return "rdp sync post-chord read after " + ms(restore.ms - graceMs - chordMs) +
                   "; restore in " + ms(graceMs);
        case Restore::Kind::preChord:
            return "rdp sync: restore after pre-chord read, " + ms(preChordRestoreMs) +
                   " after chord (no post-chord read)";
        case Restore::Kind::failed:
            return "rdp sync: the client asked for text/uri-list " + ms(restore.ms - chordMs) +
                   " after the chord: the paste failed (the remote side still had the previous "
                   "formats); not restoring, our text left on the clipboard";
        case Restore::Kind::none:
            if (restore.neverCalled && restore.listed) {
                return std::string(
                    "rdp sync: the client listed the formats but never read the text; not "
                    "restoring, our text left on the clipboard");
            }
            if (restore.neverCalled) {
                return std::string(
                    "rdp sync: provider never called (no read before or after the chord); not "
                    "restoring, our text left on the clipboard");
            }
            return "rdp sync: no read before the chord or within " + ms(postChordWindowMs) +
                   " after it; not restoring, our text left on the clipboard";
    }
    return std::nullopt;
}

std::string readLog(const Read& read, const std::optional<std::int64_t>& chordMs,
                    const std::optional<std::int64_t>& refocusMs, bool refocusing) {
    std::string detail;
    if (chordMs.has_value() && *chordMs < read.ms) {
        detail = ms(read.ms - *chordMs) + " after chord";
    } else if (refocusing) {
        detail = "during refocus";
    } else if (!refocusMs.has_value()) {
        detail = "before chord";
    } else {
        detail = ms(read.ms - *refocusMs) + " after refocus, before chord";
    }
    std::string what = "read";
    if (read.ask == Ask::formats) {
        what = "formats request";
    } else if (read.ask == Ask::files) {
        what = "text/uri-list request";
    }
    return "rdp sync " + what + " after " + ms(read.ms) + " (" + detail + ")";
}

std::string refocusLog(std::int64_t startMs, const Poll& selfStep, const Poll& targetStep,
                       std::int64_t endMs) {
    return "rdp refocus: start " + ms(startMs) + ", talvex active " + stepText(selfStep) +
           ", gap " + ms(refocusGapMs) + ", target frontmost " + stepText(targetStep) +
           ", done at " + ms(endMs) + " (took " + ms(endMs - startMs) + "); chord at most " +
           ms(chordDelayMs) + " after this";
}

}  // namespace RDPSync
