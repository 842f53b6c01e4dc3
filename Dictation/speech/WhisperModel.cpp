#include "Dictation/speech/WhisperModel.h"

// The digests and sizes of the files published under these names in the whisper.cpp model
// repository.
const std::vector<WhisperModel> WhisperModel::all = {
    {"ggml-large-v3-turbo-q5_0.bin", "Large v3 Turbo q5 (best, 574 MB)",
     "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2", 574041195},
    {"ggml-small.en.bin", "Small English (488 MB)",
     "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d", 487614201},
    {"ggml-base.en.bin", "Base English (fast, 148 MB)",
     "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", 147964211},
};
