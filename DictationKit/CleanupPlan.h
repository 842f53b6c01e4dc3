#pragma once

#include <string>

#include "DictationKit/CleanupEngine.h"

// What to do with one transcript: paste it raw (for a stated reason) or clean it with an engine.
struct CleanupPlan {
    enum class Kind { raw, run };

    Kind kind = Kind::raw;
    std::string reason;                         // for raw
    CleanupEngine engine = CleanupEngine::off;  // for run

    static CleanupPlan raw(std::string reason) {
        return {Kind::raw, std::move(reason), CleanupEngine::off};
    }
    static CleanupPlan run(CleanupEngine engine) { return {Kind::run, {}, engine}; }

    // Same case with equal payloads.
    friend bool operator==(const CleanupPlan& a, const CleanupPlan& b) {
        if (a.kind != b.kind) {
            return false;
        }
        return a.kind == Kind::raw ? a.reason == b.reason : a.engine == b.engine;
    }
};
