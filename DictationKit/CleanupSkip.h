#pragma once

#include <string>

// Why the raw transcript was used instead of a cleanup result.
struct CleanupSkip {
    enum class Kind {
        notRun,     // cleanup did not run; `reason` says why
        failed,     // the provider gave no reply
        timeout,    // the reply came too late
        refused,    // the model declined the text
        truncated,  // the reply was cut off
        rejected,   // the reply changed the content
    };

    Kind kind = Kind::failed;
    std::string reason;  // only for notRun

    static CleanupSkip notRun(std::string reason) { return {Kind::notRun, std::move(reason)}; }
    static const CleanupSkip failed;
    static const CleanupSkip timeout;
    static const CleanupSkip refused;
    static const CleanupSkip truncated;
    static const CleanupSkip rejected;

    // The display text of log lines, the menu note and the problem report: the reason itself for
    // notRun, else a fixed phrase such as "took longer than 3 s".
    std::string text() const;

    // Same case and, for notRun, the same reason.
    friend bool operator==(const CleanupSkip& a, const CleanupSkip& b) {
        return a.kind == b.kind && (a.kind != Kind::notRun || a.reason == b.reason);
    }
};

inline const CleanupSkip CleanupSkip::failed{CleanupSkip::Kind::failed, {}};
inline const CleanupSkip CleanupSkip::timeout{CleanupSkip::Kind::timeout, {}};
inline const CleanupSkip CleanupSkip::refused{CleanupSkip::Kind::refused, {}};
inline const CleanupSkip CleanupSkip::truncated{CleanupSkip::Kind::truncated, {}};
inline const CleanupSkip CleanupSkip::rejected{CleanupSkip::Kind::rejected, {}};
