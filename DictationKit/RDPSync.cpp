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

Restore restore(std::int64_t chordMs, const std::vector<std::int64_t>& readsMs,
                std::int64_t nowMs) {
    std::optional<std::int64_t> firstAfter;
    bool readBefore = false;
    for (std::int64_t read : readsMs) {
        if (read > chordMs && read <= chordMs + postChordWindowMs) {
            firstAfter = std::min(firstAfter.value_or(read), read);
        } else if (read <= chordMs) {
            readBefore = true;
        }
    }
    if (firstAfter.has_value()) {
        return Restore::at(*firstAfter + graceMs);
    }
    if (readBefore) {
        const std::int64_t at = chordMs + preChordRestoreMs;
        return nowMs >= at ? Restore::preChord(at) : Restore::wait(at);
    }
    const std::int64_t windowEnd = chordMs + postChordWindowMs;
    if (nowMs < windowEnd) {
        return Restore::wait(windowEnd);
    }
    return Restore::none(readsMs.empty());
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
        case Restore::Kind::none:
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

std::string readLog(std::int64_t readMs, const std::optional<std::int64_t>& chordMs,
                    const std::optional<std::int64_t>& refocusMs, bool refocusing) {
    std::string detail;
    if (chordMs.has_value() && *chordMs < readMs) {
        detail = ms(readMs - *chordMs) + " after chord";
    } else if (refocusing) {
        detail = "during refocus";
    } else if (!refocusMs.has_value()) {
        detail = "before chord";
    } else {
        detail = ms(readMs - *refocusMs) + " after refocus, before chord";
    }
    return "rdp sync read after " + ms(readMs) + " (" + detail + ")";
}

std::string refocusLog(std::int64_t startMs, const Poll& selfStep, const Poll& targetStep,
                       std::int64_t endMs) {
    return "rdp refocus: start " + ms(startMs) + ", talvex active " + stepText(selfStep) +
           ", gap " + ms(refocusGapMs) + ", target frontmost " + stepText(targetStep) +
           ", done at " + ms(endMs) + " (took " + ms(endMs - startMs) + "); chord " +
           ms(chordDelayMs) + " after this";
}

}  // namespace RDPSync
