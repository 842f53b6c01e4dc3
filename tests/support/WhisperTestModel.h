#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes a small, valid whisper.cpp model file (legacy GGML format) that transcribes a fixed
// phrase whatever the audio, with a chosen no-speech probability.
//
// How it works: attention, cross-attention and encoder weights are all zero, so the audio has
// no influence and each layer hands its input on. The decoder's token embedding (tied to its
// output) gives the phrase's tokens (one per word occurrence), end-of-text, the no-speech
// token, the start token and the no-timestamps token orthogonal zero-mean directions. The first
// decoder block's MLP maps each token to the one after it: start -> no-speech (the row the
// no-speech probability is read from), no-timestamps -> the first word, each word -> the next,
// the last word -> end-of-text. Greedy decoding therefore yields exactly the phrase whatever
// the prompt before it (earlier text, language and task tokens), so a clip longer than 30 s
// gives the phrase once per window.
//
// The file is built for decoding without timestamps (the no-timestamps token closes the
// prompt), the way the transcriber and `whisper-cli -nt` decode.
namespace WhisperTestModel {

inline constexpr std::int32_t englishVocab = 51864;
inline constexpr std::int32_t multilingualVocab = 51865;

struct Options {
    // Words separated by single spaces; each word becomes one token " word".
    std::string phrase = "Hello from the test model.";
    // Logit of the no-speech token in the start token's row; every other logit there is 0.
    float noSpeechLogit = -20.0f;
    std::int32_t nVocab = englishVocab;
    std::int32_t nAudioCtx = 1500;
    std::int32_t nState = 64;
    std::int32_t nHead = 2;
    std::int32_t nAudioLayer = 1;
    std::int32_t nTextCtx = 448;
    std::int32_t nTextLayer = 1;
    std::int32_t nMels = 80;
};

// The dimensions of the published base.en model (realistic compute for benchmarks).
Options baseEn();

// The no-speech logit that gives `probability` in a row where all other logits are 0.
float noSpeechLogitFor(double probability, std::int32_t nVocab);

// The no-speech probability that `options` gives (the softmax of the start token's row).
double noSpeechProbability(const Options& options);

// The phrase's tokens as the vocabulary holds them (" Hello", " from", …).
std::vector<std::string> phraseTokens(const std::string& phrase);

// Writes the model file; throws std::runtime_error when the options cannot make a valid model
// or the file cannot be written.
void write(const std::filesystem::path& path, const Options& options);

}  // namespace WhisperTestModel
