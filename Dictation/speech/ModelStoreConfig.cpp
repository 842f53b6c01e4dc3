#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Dictation/base/Log.h"
#include "Dictation/speech/ModelCatalog.h"
#include "Dictation/speech/ModelStore.h"
#include "DictationKit/ModelFolder.h"

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::filesystem::path ModelStore::defaultFolder() {
    std::filesystem::path data;
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
        data = *xdg;
    } else {
        data = std::filesystem::path(environment("HOME").value_or("/")) / ".local/share";
    }
    return data / ModelFolder::relative;
}

ModelStore::Config ModelStore::Config::fromEnvironment() {
    Config config;
    if (const auto base = environment("TALVEX_MODEL_BASE_URL")) {
        if (startsWith(*base, "https://") || startsWith(*base, "http://")) {
            config.baseURL = base->back() == '/' ? *base : *base + "/";
        } else {
            log("model base URL " + *base + " rejected: not an http or https URL");
        }
    }
    if (const auto file = environment("TALVEX_MODEL_CATALOG")) {
        std::ifstream in(*file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error = "cannot be read";
        const auto models = in ? ModelCatalog::parse(text.str(), error) : std::nullopt;
        if (models) {
            config.catalogue = *models;
        } else {
            log("model catalog " + *file + " rejected: " + error + "; using the built-in catalog");
        }
    }
    return config;
}
