#pragma once

#include <string>
#include <vector>

#include "Dictation/speech/Transcriber.h"

// One segment of a finished run, as whisper.cpp reports it.
struct WhisperSegment {
    std::string text;
    float noSpeech = 0.0f;
};

namespace WhisperSegments {

// Joins the segment texts in order with nothing between them, trims white space and line
// breaks (Unicode White_Space) at both ends and takes the
// highest and lowest no-speech probability (0 and 1.0 when there are no segments).
WhisperResult result(const std::vector<WhisperSegment>& segments);

}  // namespace WhisperSegments
