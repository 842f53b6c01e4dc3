#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Dictation/base/Log.h"
#include "Dictation/speech/ModelCatalog.h"
#include "Dictation/speech/ModelSourceEnvironment.h"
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

namespace ModelSourceEnvironment {

std::optional<std::string> baseURL(const char* name, const std::string& what) {
    const auto base = environment(name);
    if (!base) {
        return std::nullopt;
    }
    if (!startsWith(*base, "https://") && !startsWith(*base, "http://")) {
        log(what + " base URL " + *base + " rejected: not an http or https URL");
        return std::nullopt;
    }
    return base->back() == '/' ? *base : *base + "/";
}

void catalogue(const char* name, const std::string& what,
               const std::function<std::optional<std::string>(const std::string&)>& use) {
    const auto file = environment(name);
    if (!file) {
        return;
    }
    std::ifstream in(*file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<std::string> error =
        in ? use(text.str()) : std::optional<std::string>("cannot be read");
    if (error) {
        log(what + " catalog " + *file + " rejected: " + *error + "; using the built-in catalog");
    }
}

}  // namespace ModelSourceEnvironment

ModelStore::Config ModelStore::Config::fromEnvironment() {
    Config config;
    if (auto base = ModelSourceEnvironment::baseURL("TALVEX_MODEL_BASE_URL", "model")) {
        config.baseURL = std::move(*base);
    }
    ModelSourceEnvironment::catalogue(
        "TALVEX_MODEL_CATALOG", "model",
        [&config](const std::string& text) -> std::optional<std::string> {
            std::string error;
            auto models = ModelCatalog::parse(text, error);
            if (!models) {
                return error;
            }
            config.catalogue = std::move(*models);
            return std::nullopt;
        });
    return config;
}
