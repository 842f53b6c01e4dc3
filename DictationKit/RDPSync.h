#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The timing of a paste into a Remote Desktop client: the keys follow the client's request for
// the list of types (it announces the new clipboard to the remote side then), or the write (or
// the refocus) after a short pause, and the previous clipboard is put back only once the client
// has read the text. All times are milliseconds since the paste started.
namespace RDPSync {

// The longest wait from the write, or from the end of the refocus, to the paste keys.
inline constexpr std::int64_t chordDelayMs = 150;
// From the client's request for the list of types to the paste keys: the time the client needs
// to tell the remote side about the new formats.
inline constexpr std::int64_t formatsSettleMs = 50;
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

// What a client asked the clipboard for.
enum class Ask {
    formats,  // the list of types (TARGETS): the client announces the formats, reads no text
    text,     // the promised text: the remote side pastes
    files,    // a file list (text/uri-list): the remote side pasted the previous formats
};

// One request by the client: when, and what for.
struct Read {
    std::int64_t ms = 0;
    Ask ask = Ask::text;

    bool operator==(const Read&) const = default;
};

// The kind of a request for `type`: the list of types, a file list, or the promised text.
Ask askOf(const std::string& type);

// When to post the keys.
struct Keys {
    enum class Kind { wait, formats, latest };
    Kind kind = Kind::wait;
    // wait: decide again by then; formats, latest: post them then.
    std::int64_t ms = 0;

    static Keys wait(std::int64_t untilMs) { return {Kind::wait, untilMs}; }
    static Keys formats(std::int64_t ms) { return {Kind::formats, ms}; }
    static Keys latest(std::int64_t ms) { return {Kind::latest, ms}; }

    bool operator==(const Keys&) const = default;
};

// The restore decision.
struct Restore {
    enum class Kind { wait, at, preChord, failed, none };
    Kind kind = Kind::wait;
    // wait: decide again by then; at, preChord: restore then; failed: when the file list was
    // asked for.
    std::int64_t ms = 0;
    // none: whether the client never read the text at all.
    bool neverCalled = false;
    // none: whether the client asked for the list of types.
    bool listed = false;

    static Restore wait(std::int64_t untilMs) { return {Kind::wait, untilMs, false, false}; }
    static Restore at(std::int64_t ms) { return {Kind::at, ms, false, false}; }
    static Restore preChord(std::int64_t at) { return {Kind::preChord, at, false, false}; }
    static Restore failed(std::int64_t ms) { return {Kind::failed, ms, false, false}; }
    static Restore none(bool neverCalled, bool listed = false) {
        return {Kind::none, 0, neverCalled, listed};
    }

    bool operator==(const Restore&) const = default;
};

// One look of a refocus wait that started at sinceMs: ok when the condition holds, again while
// less than maxMs has passed, else gave up.
Poll poll(std::int64_t sinceMs, std::int64_t nowMs, bool ok, std::int64_t maxMs);

// When to post the keys, from when the paste became ready for them (the write, or the end of
// the refocus), the client's first request for the list of types and now: `formatsSettleMs`
// after that request, never before ready and never later than `chordDelayMs` after it.
Keys keys(std::int64_t readyMs, const std::optional<std::int64_t>& formatsMs, std::int64_t nowMs);

// Why the keys went when they did, e.g. "52ms after write, 50ms after the formats request" or
// "150ms after refocus (no formats request)".
std::string chordReason(const Keys& keys, std::int64_t readyMs,
                        const std::optional<std::int64_t>& formatsMs, bool refocused);

// When to put the clipboard back, from when the keys were posted, the client's requests and now.
// Only a text read after the keys is the client's paste; a file list asked for after the keys
// (before any text read) means the paste failed.
Restore restore(std::int64_t chordMs, const std::vector<Read>& reads, std::int64_t nowMs);

// The line logged for a decision; nothing while it waits.
std::optional<std::string> log(const Restore& restore, std::int64_t chordMs);

// The line logged for one request by the client.
std::string readLog(const Read& read, const std::optional<std::int64_t>& chordMs,
                    const std::optional<std::int64_t>& refocusMs, bool refocusing);

// The line logged at the end of a refocus.
std::string refocusLog(std::int64_t startMs, const Poll& selfStep, const Poll& targetStep,
                       std::int64_t endMs);

}  // namespace RDPSync
