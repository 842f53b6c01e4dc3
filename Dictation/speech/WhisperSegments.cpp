#include "Dictation/speech/WhisperSegments.h"

#include <algorithm>

#include "DictationKit/Text.h"

namespace WhisperSegments {

WhisperResult result(const std::vector<WhisperSegment>& segments) {
    WhisperResult r;
    std::string text;
    for (const auto& segment : segments) {
        text += segment.text;
        r.noSpeech = std::max(r.noSpeech, segment.noSpeech);
        r.minNoSpeech = std::min(r.minNoSpeech, segment.noSpeech);
    }
    r.text = Text::trim(text);
    return r;
}

}  // namespace WhisperSegments
