#include "Dictation/app/LocalCleanup.h"

#include <algorithm>

#include "Dictation/base/Log.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/Cleanup.h"

LocalCleanup::LocalCleanup(CleanupModelCatalog::Config config, std::filesystem::path folder,
                           PreferenceStore& prefs, ModelPreferences& modelPrefs, Clock& clock,
                           std::int32_t threads, std::optional<int> gpu)
    : prefs_(prefs),
      model_(std::make_shared<LocalCleanupModel>(LocalCleanupModel::Options{
          std::string(Cleanup::systemPrompt), {.threads = threads, .gpu = gpu}})),
      loader_(std::move(config), std::move(folder), modelPrefs, clock, *model_) {}

CleanupModel LocalCleanup::chosen() const {
    const std::vector<CleanupModel>& models = catalogue();
    if (const std::optional<std::string> stored = prefs_.string(PrefKey::cleanupModel)) {
        const auto found = std::ranges::find_if(
            models, [&](const CleanupModel& entry) { return entry.file.id == *stored; });
        if (found != models.end()) {
            return *found;
        }
    }
    return models.front();
}

void LocalCleanup::choose(const CleanupModel& entry) {
    prefs_.setString(PrefKey::cleanupModel, entry.file.id);
    load();
}

void LocalCleanup::load() {
    loader_.choose(chosen());
}

void LocalCleanup::loadIfNeeded() {
    using State = LocalCleanupModel::State;
    const State state = model_->state();
    if (state == State::notDownloaded || state == State::failed) {
        load();
    }
}

void LocalCleanup::download() {
    const CleanupModel entry = chosen();
    loader_.download(entry, [id = entry.file.id](const std::optional<std::string>& error) {
        if (error) {
            log("cleanup model " + id + " download failed: " + *error);
        }
    });
}
