#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where the model files live and how a rejected one is moved aside.
namespace ModelFolder {

// The models folder, relative to the user's data folder.
inline const std::string relative = "Dictation/models";

// The name a rejected file is moved to: the name followed by ".bad".
std::string quarantineName(std::string_view name);

// Moves `from` aside to `to`, replacing an older file there: true when there was nothing to move
// or the move succeeded; false when the older file could not be removed or the move failed.
bool quarantine(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ModelFolder
