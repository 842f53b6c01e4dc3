#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Dictation/llm/CleanupModelCatalog.h"
#include "Dictation/llm/LocalCleanupModel.h"
#include "Dictation/speech/ModelPreferences.h"
#include "Dictation/speech/ModelStore.h"

// Brings the chosen cleanup model from disk, or from its repository, into the local model. The
// files live in the speech models' folder and go through the same model store: downloaded to
// ".part", checked against the published digest, stamped, and quarantined to ".bad" when they
// are wrong.
class LocalModelLoader {
  public:
    LocalModelLoader(CleanupModelCatalog::Config config, std::filesystem::path folder,
                     ModelPreferences& preferences, Clock& clock, LocalCleanupModel& model);

    const std::vector<CleanupModel>& catalogue() const { return config_.catalogue; }
    // The store of one model's file (made on first use).
    ModelStore& store(const CleanupModel& entry);

    // Loads `entry` when its file is there: it is verified first on the model's worker (a digest
    // that does not match sends it to quarantine), and a file that llama.cpp cannot load goes to
    // quarantine too. Without the file the model is "not downloaded".
    void choose(const CleanupModel& entry);
    // Downloads `entry` (the model shows its progress) and then loads it; `done` runs once on the
    // download's thread with the download's error, if any (the model is "not downloaded" then).
    void download(const CleanupModel& entry, ModelStore::Completion done);

  private:
    CleanupModelCatalog::Config config_;
    std::filesystem::path folder_;
    ModelPreferences& preferences_;
    Clock& clock_;
    LocalCleanupModel& model_;
    std::mutex lock_;
    std::map<std::string, std::unique_ptr<ModelStore>> stores_;
};
