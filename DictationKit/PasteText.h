#pragma once

#include <string>
#include <string_view>

namespace PasteText {

// Dictated text on one line: every line break (CR, LF, U+2028, U+2029), with the spaces and tabs
// around it, becomes one space, and white space is trimmed from both ends. Runs of spaces inside
// a line stay as they are.
std::string singleLine(std::string_view text);

}  // namespace PasteText
