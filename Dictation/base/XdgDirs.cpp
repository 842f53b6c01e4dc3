#include "Dictation/base/XdgDirs.h"

#include <cstdlib>

std::filesystem::path xdgBaseDir(const char* variable, const std::filesystem::path& homeRelative) {
    if (const char* xdg = std::getenv(variable); xdg != nullptr && *xdg == '/') {
        return xdg;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / homeRelative;
    }
    return std::filesystem::temp_directory_path();
}
