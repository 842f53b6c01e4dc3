#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether a preview transcript looks like real speech: not a noise tag, not one of Whisper's
// loops, and not far more words than the audio can hold.
namespace PreviewText {

// Noise tags ("[music]", "(coughs)", "*laughs*") and at most one letter or digit, or a single
// character said over and over ("a a a").
bool isNonSpeech(std::string_view text);

// One word four times in a row, a phrase of two or three words three times, or a phrase of
// four to eight words twice.
bool isLoop(std::string_view text);

// The most words a preview may show for that much audio: ⌈seconds × 6⌉ + 4.
std::int64_t maxWords(double audioSeconds);

// Neither non-speech nor a loop, and no more counting words than maxWords.
bool shouldShow(std::string_view text, double audioSeconds);

// The words of a text as they are counted: pieces between characters that are neither letters,
// digits nor apostrophes, lower-cased, each holding a letter or digit.
std::vector<std::string> countingWords(std::string_view text);

}  // namespace PreviewText
