#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/llm/CleanupModelCatalog.h"
#include "Dictation/llm/LocalCleanupModel.h"
#include "Dictation/llm/LocalModelLoader.h"
#include "Dictation/views/LocalModelSource.h"
#include "DictationKit/Clock.h"

// The local cleanup model of the application and the choice of its file: the stored
// "cleanupModel" when the catalogue has it, else the catalogue's first (smallest) model. Loading
// and asking happen on the model's own worker.
class LocalCleanup final : public LocalModelSource {
  public:
    LocalCleanup(CleanupModelCatalog::Config config, std::filesystem::path folder,
                 PreferenceStore& prefs, ModelPreferences& modelPrefs, Clock& clock,
                 std::int32_t threads, std::optional<int> gpu = std::nullopt);

    const std::shared_ptr<LocalCleanupModel>& model() const { return model_; }
    const std::vector<CleanupModel>& catalogue() const override { return loader_.catalogue(); }
    CleanupModel chosen() const override;
    LocalCleanupModel::State state() const override { return model_->state(); }
    double downloadFraction() const override { return model_->downloadFraction(); }
    std::string failure() const override { return model_->failure(); }

    // Stores `entry` as the choice and loads it (when its file is there).
    void choose(const CleanupModel& entry) override;
    // Loads the chosen model when its file is there; "not downloaded" otherwise.
    void load();
    // The same, unless the model is already ready, loading or downloading.
    void loadIfNeeded();
    // Downloads the chosen model and then loads it.
    void download() override;

  private:
    PreferenceStore& prefs_;
    std::shared_ptr<LocalCleanupModel> model_;
    LocalModelLoader loader_;
};
