#include "Dictation/llm/CleanupModelCatalog.h"

#include <nlohmann/json.hpp>

#include "Dictation/speech/ModelCatalog.h"
#include "Dictation/speech/ModelSourceEnvironment.h"

namespace CleanupModelCatalog {

namespace {

// Path segments of letters, digits, '.', '_' and '-' that do not start with '.', each followed
// by '/'.
bool isFolder(const std::string& folder) {
    if (folder.empty() || folder.back() != '/') {
        return false;
    }
    std::size_t start = 0;
    while (start < folder.size()) {
        const std::size_t end = folder.find('/', start);
        const std::string segment = folder.substr(start, end - start);
        if (!ModelCatalog::isFileName(segment)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

// Published digests and sizes (the Git LFS pointers of the files).
const std::vector<CleanupModel>& builtIn() {
    static const std::vector<CleanupModel> models = {
        {{"Qwen2.5-0.5B-Instruct-Q4_K_M.gguf", "Qwen2.5 0.5B Instruct (fast, 398 MB)",
          "6eb923e7d26e9cea28811e1a8e852009b21242fb157b26149d3b188f3a8c8653", 397808192},
         "bartowski/Qwen2.5-0.5B-Instruct-GGUF/resolve/main/"},
        {{"qwen2.5-1.5b-instruct-q4_k_m.gguf", "Qwen2.5 1.5B Instruct (better, 1.1 GB)",
          "6a1a2eb6d15622bf3c96857206351ba97e1af16c30d7a74ee38970e434e9407e", 1117320736},
         "Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/"},
    };
    return models;
}

std::optional<std::vector<CleanupModel>> parse(const std::string& text, std::string& error) {
    const auto files = ModelCatalog::parse(text, error);
    if (!files) {
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(text);
    std::vector<CleanupModel> models;
    for (std::size_t i = 0; i < files->size(); ++i) {
        const auto folder = json[i].find("folder");
        if (folder == json[i].end() || !folder->is_string() ||
            !isFolder(folder->get<std::string>())) {
            error = "the folder of " + (*files)[i].id + " is not a relative path ending in '/'";
            return std::nullopt;
        }
        models.push_back({(*files)[i], folder->get<std::string>()});
    }
    return models;
}

Config Config::fromEnvironment() {
    Config config;
    if (auto base =
            ModelSourceEnvironment::baseURL("TALVEX_CLEANUP_MODEL_BASE_URL", "cleanup model")) {
        config.baseURL = std::move(*base);
    }
    ModelSourceEnvironment::catalogue(
        "TALVEX_CLEANUP_MODEL_CATALOG", "cleanup model",
        [&config](const std::string& text) -> std::optional<std::string> {
            std::string error;
            auto models = parse(text, error);
            if (!models) {
                return error;
            }
            config.catalogue = std::move(*models);
            return std::nullopt;
        });
    return config;
}

ModelStore::Config storeConfig(const CleanupModel& model, const std::string& baseURL,
                               const std::filesystem::path& folder) {
    return {{model.file}, baseURL + model.folder, folder};
}

}  // namespace CleanupModelCatalog
