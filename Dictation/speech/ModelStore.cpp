#include "Dictation/speech/ModelStore.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "Dictation/base/Log.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/ModelDefault.h"
#include "DictationKit/ModelFolder.h"

ModelStore::ModelStore(Config config, ModelPreferences& preferences, Clock& clock)
    : config_(std::move(config)),
      preferences_(preferences),
      clock_(clock),
      transfers_(std::make_unique<SerialQueue>("model-download")) {
    if (config_.catalogue.empty()) {
        config_.catalogue = WhisperModel::all;
    }
}

ModelStore::~ModelStore() {
    closing_->store(true);
    transfers_.reset();
}

std::filesystem::path ModelStore::folder() const {
    std::error_code ignored;
    std::filesystem::create_directories(config_.folder, ignored);
    return config_.folder;
}

std::filesystem::path ModelStore::modelPath(const WhisperModel& model) const {
    return folder() / model.id;
}

std::filesystem::path ModelStore::partPath(const WhisperModel& model) const {
    return folder() / (model.id + ".part");
}

std::filesystem::path ModelStore::badPath(const WhisperModel& model) const {
    return folder() / ModelFolder::quarantineName(model.id);
}

WhisperModel ModelStore::current() const {
    std::vector<std::string> ids;
    for (const auto& model : config_.catalogue) {
        ids.push_back(model.id);
    }
    const std::string id = ModelDefault::chosen(preferences_.model(), ids, config_.gpuFound);
    for (const auto& model : config_.catalogue) {
        if (model.id == id) {
            return model;
        }
    }
    return config_.catalogue.front();
}

bool ModelStore::isPresent(const WhisperModel& model) const {
    const auto found = fingerprint(model);
    return found && found->size == model.size;
}

std::optional<ModelStamp::Fingerprint> ModelStore::fingerprint(const WhisperModel& model) const {
    struct stat status {};
    if (::stat(modelPath(model).c_str(), &status) != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t nsPerSecond = 1'000'000'000;
    return ModelStamp::Fingerprint{
        static_cast<std::int64_t>(status.st_size), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * nsPerSecond + status.st_mtim.tv_nsec,
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * nsPerSecond + status.st_ctim.tv_nsec};
}

nlohmann::json ModelStore::stamps() const {
    const auto stored = preferences_.modelStamps();
    if (!stored || !stored->is_object()) {
        return nlohmann::json::object();
    }
    for (const auto& [id, stamp] : stored->items()) {
        if (!stamp.is_string()) {
            return nlohmann::json::object();
        }
    }
    return *stored;
}

void ModelStore::recordStamp(const WhisperModel& model, const std::string& digest,
                             const std::optional<ModelStamp::Fingerprint>& before) {
    auto map = stamps();
    const auto after = fingerprint(model);
    if (!after || (before && *before != *after)) {
        // The file changed while it was hashed: the digest proves nothing about it now.
        map.erase(model.id);
    } else {
        map[model.id] = ModelStamp::value(digest, *after);
    }
    preferences_.setModelStamps(map);
}

bool ModelStore::quarantine(const WhisperModel& model) {
    return ModelFolder::quarantine(modelPath(model), badPath(model));
}

ModelStore::VerifyResult ModelStore::verify(const WhisperModel& model) {
    const auto map = stamps();
    std::optional<std::string> stored;
    if (const auto it = map.find(model.id); it != map.end()) {
        stored = it->get<std::string>();
    }
    const auto before = fingerprint(model);
    if (ModelStamp::trusted(stored, model.sha256, model.size, before)) {
        return VerifyResult::ok();
    }

    const std::int64_t started = clock_.nowMs();
    std::string digest;
    try {
        digest = sha256Hex(modelPath(model));
    } catch (const std::exception&) {
        return VerifyResult::failed("model " + model.id + " unreadable");
    }
    const std::int64_t ms = clock_.nowMs() - started;

    if (digest == model.sha256) {
        recordStamp(model, digest, before);
        log("model " + model.id + " sha256 verified in " + std::to_string(ms) + " ms");
        return VerifyResult::ok();
    }
    if (quarantine(model)) {
        log("model " + model.id + " sha256 mismatch (" + digest + "); renamed to " + model.id +
            ".bad" + ", downloading again");
        return VerifyResult::redownload();
    }
    log("model " + model.id + " sha256 mismatch (" + digest + "); rename to .bad failed");
    return VerifyResult::failed("model " + model.id + " mismatch, rename to .bad failed");
}
