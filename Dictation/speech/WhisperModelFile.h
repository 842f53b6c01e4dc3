#pragma once

#include <filesystem>

namespace WhisperModelFile {

// Whether `path` is a regular file laid out as a complete whisper.cpp model (legacy GGML
// format): magic, hyper-parameters whisper.cpp can run, mel filters, vocabulary and exactly
// the tensors the model needs, each whole, ending at the end of the file. whisper.cpp's own
// loader reads past a short file without noticing and accepts a file cut after its
// vocabulary, so a model is checked before it is handed over.
bool isWellFormed(const std::filesystem::path& path);

}  // namespace WhisperModelFile
