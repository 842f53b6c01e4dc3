#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the preview bubble shows next during one recording.
struct PreviewDisplay {
    // Shown until the first good preview.
    static const std::string listening;

    // How many preview texts the bubble has shown in this recording.
    std::int64_t shown = 0;

    // The text to show now, or nothing when the bubble keeps what it shows: an empty text keeps
    // it; a result that is likely not speech (no-speech probability above 0.6) or not worth
    // showing gives "Listening…" until something was shown, and keeps the last good preview
    // after that.
    std::optional<std::string> update(std::string_view text, double minNoSpeech,
                                      double audioSeconds);
};

inline const std::string PreviewDisplay::listening = "Listening\u2026";
