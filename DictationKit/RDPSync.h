#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The timing of a paste into a Remote Desktop client: the keys follow the write (or the refocus)
// after a short pause, and the previous clipboard is put back only once the client has read the
// text. All times are milliseconds since the paste started.
namespace RDPSync {

// From the write, or from the end of the refocus, to the paste keys.
inline constexpr std::int64_t chordDelayMs = 150;
// How long after the keys a read still counts as the client's paste.
inline constexpr std::int64_t postChordWindowMs = 3000;
// The wait after the first read that follows the keys before restoring.
inline constexpr std::int64_t graceMs = 400;
// The restore after the keys when the client read only before them.
inline constexpr std::int64_t preChordRestoreMs = 1000;
// Default of the preference "refocusRemoteDesktop".
inline constexpr bool refocusDefault = true;
// Pause between this system becoming active and activating the client.
inline constexpr std::int64_t refocusGapMs = 50;
// Longest wait for this system to become active.
inline constexpr std::int64_t refocusSelfMaxMs = 200;
// Longest wait for the client to be frontmost again.
inline constexpr std::int64_t refocusTargetMaxMs = 300;
// Polling period of both waits.
inline constexpr std::int64_t refocusPollMs = 10;

// Outcome of one look during a refocus wait.
struct Poll {
    enum class Kind { ok, gaveUp, again };
    Kind kind = Kind::again;
    std::int64_t afterMs = 0;  // for ok and gaveUp

    static Poll ok(std::int64_t afterMs) { return {Kind::ok, afterMs}; }
    static Poll gaveUp(std::int64_t afterMs) { return {Kind::gaveUp, afterMs}; }
    static Poll again() { return {Kind::again, 0}; }

    bool operator==(const Poll&) const = default;
};

// The restore decision.
struct Restore {
    enum class Kind { wait, at, preChord, none };
    Kind kind = Kind::wait;
    // wait: decide again by then; at, preChord: restore then.
    std::int64_t ms = 0;
    // none: whether the client never read the text at all.
    bool neverCalled = false;

    static Restore wait(std::int64_t untilMs) { return {Kind::wait, untilMs, false}; }
    static Restore at(std::int64_t ms) { return {Kind::at, ms, false}; }
    static Restore preChord(std::int64_t at) { return {Kind::preChord, at, false}; }
    static Restore none(bool neverCalled) { return {Kind::none, 0, neverCalled}; }

    bool operator==(const Restore&) const = default;
};

// One look of a refocus wait that started at sinceMs: ok when the condition holds, again while
// less than maxMs has passed, else gave up.
Poll poll(std::int64_t sinceMs, std::int64_t nowMs, bool ok, std::int64_t maxMs);

// When to put the clipboard back, from when the keys were posted, the client's reads and now.
Restore restore(std::int64_t chordMs, const std::vector<std::int64_t>& readsMs, std::int64_t nowMs);

// The line logged for a decision; nothing while it waits.
std::optional<std::string> log(const Restore& restore, std::int64_t chordMs);

// The line logged for one read of the promised text.
std::string readLog(std::int64_t readMs, const std::optional<std::int64_t>& chordMs,
                    const std::optional<std::int64_t>& refocusMs, bool refocusing);

// The line logged at the end of a refocus.
std::string refocusLog(std::int64_t startMs, const Poll& selfStep, const Poll& targetStep,
                       std::int64_t endMs);

}  // namespace RDPSync
