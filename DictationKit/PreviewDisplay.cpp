#include "DictationKit/PreviewDisplay.h"

#include "DictationKit/PreviewText.h"

std::optional<std::string> PreviewDisplay::update(std::string_view text, double minNoSpeech,
                                                  double audioSeconds) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (minNoSpeech > 0.6 || !PreviewText::shouldShow(text, audioSeconds)) {
        if (shown == 0) {
            return listening;
        }
        return std::nullopt;
    }
    shown += 1;
    return std::string(text);
}
