#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Dictation/speech/ModelStore.h"
#include "Dictation/speech/WhisperModel.h"

// The language models that on-device cleanup can download: instruct models in GGUF, kept in the
// same folder, verified, stamped and quarantined by the same model store as the speech models.
// Each file is published in a folder of its own model repository.
struct CleanupModel {
    WhisperModel file;   // id (the file name), name, published SHA-256 and size
    std::string folder;  // where the file is published, under the base URL ("owner/repo/…/")

    bool operator==(const CleanupModel&) const = default;
};

namespace CleanupModelCatalog {

// The public model repository the folders are under.
inline const std::string defaultBaseURL = "https://huggingface.co/";

// The built-in catalogue in the picker's order; the first entry is the default.
const std::vector<CleanupModel>& builtIn();

// What the cleanup models come from: the catalogue and the base URL.
struct Config {
    std::vector<CleanupModel> catalogue = builtIn();
    std::string baseURL = defaultBaseURL;

    // The defaults with the overrides of TALVEX_CLEANUP_MODEL_BASE_URL (an http or https URL)
    // and TALVEX_CLEANUP_MODEL_CATALOG (a catalogue file: a JSON array of objects with "id",
    // "name", "sha256", "size" and "folder"); an override that is not valid is logged and the
    // default is used.
    static Config fromEnvironment();
};

// The models of a catalogue file's text, or nothing with the reason in `error` (the speech
// catalogue's rules, and each entry's "folder" is a relative URL path ending in '/').
std::optional<std::vector<CleanupModel>> parse(const std::string& text, std::string& error);

// The model store's configuration for one cleanup model: that model alone, downloaded from its
// folder under `baseURL`, into `folder`.
ModelStore::Config storeConfig(const CleanupModel& model, const std::string& baseURL,
                               const std::filesystem::path& folder = ModelStore::defaultFolder());

}  // namespace CleanupModelCatalog
