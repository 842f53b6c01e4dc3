#pragma once

#include <filesystem>

// An XDG base folder: `$variable` when it holds an absolute path, else `$HOME/homeRelative`,
// else the temporary folder (a session with no home still runs).
std::filesystem::path xdgBaseDir(const char* variable, const std::filesystem::path& homeRelative);
