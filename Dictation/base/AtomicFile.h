#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

// Writes `bytes` to a temporary file beside `file`, with permissions `mode` from the start, and
// renames it over `file`, so a reader sees either the old or the new content, never a part, and
// the bytes are never readable by others for a moment. Creates the folder when it is missing.
// Returns "" or what went wrong.
std::string replaceAtomically(const std::filesystem::path& file, const std::string& bytes,
                              mode_t mode);
