#include "DictationKit/ModelFolder.h"

#include <system_error>

namespace ModelFolder {

namespace {
// Whether anything (a file, a folder, a link even if dangling) is at `path`.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}
}  // namespace

std::string quarantineName(std::string_view name) {
    return std::string(name) + ".bad";
}

bool quarantine(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!present(from)) {
        return true;
    }
    std::error_code error;
    if (present(to)) {
        std::filesystem::remove_all(to, error);
        if (error) {
            return false;
        }
    }
    std::filesystem::rename(from, to, error);
    return !error;
}

}  // namespace ModelFolder
