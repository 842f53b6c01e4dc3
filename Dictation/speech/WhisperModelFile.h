#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace WhisperModelFile {

// The bytes of a model's tensor data: all of them, and the largest single tensor.
struct TensorBytes {
    std::uintmax_t total = 0;
    std::uintmax_t largest = 0;
};

// Whether `path` is a regular file laid out as a complete whisper.cpp model (legacy GGML
// format): magic, hyper-parameters whisper.cpp can run, mel filters, vocabulary and exactly
// the tensors the model needs, each whole, ending at the end of the file. whisper.cpp's own
// loader reads past a short file without noticing and accepts a file cut after its
// vocabulary, so a model is checked before it is handed over.
bool isWellFormed(const std::filesystem::path& path);

// The tensor bytes of a well-formed model; nothing for any other file.
std::optional<TensorBytes> tensorBytes(const std::filesystem::path& path);

}  // namespace WhisperModelFile
