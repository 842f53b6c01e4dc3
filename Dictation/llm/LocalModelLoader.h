#pragma once

#include "Dictation/llm/LocalCleanupModel.h"
#include "Dictation/speech/ModelStore.h"
#include "Dictation/speech/WhisperModel.h"

// Brings the chosen cleanup model from the model store (the same files, digests, stamps and
// quarantine as the speech models) into the local model.
class LocalModelLoader {
  public:
    LocalModelLoader(ModelStore& store, LocalCleanupModel& model) : store_(store), model_(model) {}

    // Loads `entry` when its file is there: it is verified first on the model's worker (a digest
    // that does not match sends it to quarantine), and a file that llama.cpp cannot load goes to
    // quarantine too. Without the file the model is "not downloaded".
    void choose(const WhisperModel& entry);

  private:
    ModelStore& store_;
    LocalCleanupModel& model_;
};
