#pragma once

#include <string>

#include "DictationKit/CleanupEngine.h"

// Why a Write request is not sent.
struct WriteRefusal {
    enum class Kind { noKey, notConfirmed };

    Kind kind = Kind::noKey;
    CleanupEngine provider = CleanupEngine::claude;

    static WriteRefusal noKey(CleanupEngine provider) { return {Kind::noKey, provider}; }
    static WriteRefusal notConfirmed(CleanupEngine provider) {
        return {Kind::notConfirmed, provider};
    }

    // "Write mode needs your OpenAI API key (Settings). Nothing was pasted.", …
    std::string notice() const;

    friend bool operator==(const WriteRefusal&, const WriteRefusal&) = default;
};
