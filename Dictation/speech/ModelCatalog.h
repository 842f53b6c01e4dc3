#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dictation/speech/WhisperModel.h"

// Reading a catalogue that replaces the built-in one (mirrors, offline installs, tests): a JSON
// array of objects with "id", "name", "sha256" and "size".
namespace ModelCatalog {

// 64 lowercase hexadecimal digits.
bool isDigest(std::string_view text);

// A plain file name that stays inside the models folder and in one URL path segment:
// letters, digits, '.', '_' and '-', not starting with '.', at most 250 characters (so that
// the ".part" and ".bad" names fit too).
bool isFileName(std::string_view id);

// The models of a catalogue file's text, or nothing with the reason in `error`: the text is no
// JSON array of such objects, it is empty, an id is no plain file name or repeats, a digest is
// not 64 lowercase hexadecimal digits, or a size is not a positive whole number.
std::optional<std::vector<WhisperModel>> parse(const std::string& text, std::string& error);

}  // namespace ModelCatalog
