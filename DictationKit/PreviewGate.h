#pragma once

#include <cstdint>
#include <optional>

// Which preview run is current: a recording raises the generation, so a late result of an
// earlier recording is never shown, and at most one run is in flight (busy).
struct PreviewGate {
    std::int64_t generation = 0;
    bool active = false;
    bool busy = false;

    // A recording starts.
    void begin() {
        generation += 1;
        active = true;
    }
    // The recording ended; a run in flight keeps busy until it comes back.
    void end() { active = false; }
    // A timer tick: the generation of the run to start, or nothing when the preview is off,
    // stopped or still busy.
    std::optional<std::int64_t> tick(bool enabled) {
        if (!active || !enabled || busy) {
            return std::nullopt;
        }
        busy = true;
        return generation;
    }
    // A run came back (whether or not its result is shown).
    void runDone() { busy = false; }
    // Whether a result of that generation may be shown.
    bool shows(std::int64_t gen) const { return gen == generation && active; }

    bool operator==(const PreviewGate&) const = default;
};
