#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes small llama-architecture GGUF models for tests: a byte-level BPE vocabulary (the 256
// byte tokens, a few merges, the phrase's words and the ChatML control tokens), the ChatML chat
// template and f32 weights.
//
// The phrase model answers a fixed phrase whatever it is asked. Its attention weights and its
// FFN-down weights are zero, so every block hands its input on unchanged and the logits depend on
// the last token alone. The token embedding gives the tokens of one chain orthogonal one-hot
// directions, and the output matrix maps each of them to the next: the newline that closes the
// template's assistant start -> the phrase's first word -> … -> its last word -> "<|im_end|>".
// Greedy decoding therefore replies exactly the phrase.
//
// The random model has the same vocabulary with random weights everywhere: it loads and decodes
// like a real model, for plumbing.
namespace LlamaTestModel {

struct Options {
    // Words separated by single spaces; each word becomes one token (" word" after the first).
    // A word may appear only once.
    std::string phrase = "Hello from the test model.";
    // Random weights (seeded) instead of the phrase chain.
    bool random = false;
    std::uint32_t seed = 1;
    std::uint32_t nEmbd = 64;
    std::uint32_t nHead = 4;
    std::uint32_t nFf = 128;
    std::uint32_t nLayer = 2;
    std::uint32_t nCtxTrain = 4096;
    std::uint32_t nHeadKv = 0;  // 0: as many as nHead
    std::uint32_t nVocab = 0;   // larger than the tokens needed: padded with unused tokens
    bool f16 = false;           // the matrices in f16 (random models only)
};

// Random models of the shapes of Qwen2.5 0.5B and 1.5B (their width, depth, heads and
// vocabulary) in f16, to be quantised for benchmarks.
Options shape05B();
Options shape15B();

// The phrase's tokens as the vocabulary holds them ("Hello", "Ġfrom", …).
std::vector<std::string> phraseTokens(const std::string& phrase);

// Writes the model file; throws std::runtime_error when the options make no valid model or the
// file cannot be written.
void write(const std::filesystem::path& path, const Options& options);

}  // namespace LlamaTestModel
