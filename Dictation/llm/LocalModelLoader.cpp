#include "Dictation/llm/LocalModelLoader.h"

#include "Dictation/base/Log.h"

LocalModelLoader::LocalModelLoader(CleanupModelCatalog::Config config, std::filesystem::path folder,
                                   ModelPreferences& preferences, Clock& clock,
                                   LocalCleanupModel& model)
    : config_(std::move(config)),
      folder_(std::move(folder)),
      preferences_(preferences),
      clock_(clock),
      model_(model) {}

ModelStore& LocalModelLoader::store(const CleanupModel& entry) {
    std::lock_guard guard(lock_);
    auto& store = stores_[entry.file.id];
    if (!store) {
        store = std::make_unique<ModelStore>(
            CleanupModelCatalog::storeConfig(entry, config_.baseURL, folder_), preferences_,
            clock_);
    }
    return *store;
}

void LocalModelLoader::choose(const CleanupModel& entry) {
    ModelStore& files = store(entry);
    const WhisperModel file = entry.file;
    if (!files.isPresent(file)) {
        model_.setNotDownloaded();
        return;
    }
    model_.load(
        files.modelPath(file),
        [&files, file]() -> std::optional<std::string> {
            const ModelStore::VerifyResult verified = files.verify(file);
            switch (verified.kind) {
                case ModelStore::VerifyResult::Kind::ok:
                    return std::nullopt;
                case ModelStore::VerifyResult::Kind::redownload:
                    return "the file did not match its digest";
                case ModelStore::VerifyResult::Kind::failed:
                    return verified.text;
            }
            return verified.text;
        },
        [&files, file](const std::string&) {
            if (std::filesystem::exists(files.modelPath(file)) && files.quarantine(file)) {
                log("model " + file.id + " renamed to " + file.id + ".bad");
            }
        });
}

void LocalModelLoader::download(const CleanupModel& entry, ModelStore::Completion done) {
    model_.setDownloading(0.0);
    store(entry).download(
        entry.file, [this](double fraction) { model_.setDownloading(fraction); },
        [this, entry, done = std::move(done)](std::optional<std::string> error) {
            if (error) {
                model_.setNotDownloaded();
            } else {
                choose(entry);
            }
            if (done) {
                done(std::move(error));
            }
        });
}
