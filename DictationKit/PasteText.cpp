#include "DictationKit/PasteText.h"

#include "DictationKit/Text.h"

namespace PasteText {

std::string singleLine(std::string_view text) {
    // Every run of spaces and tabs, line breaks, spaces and tabs: "[ \t]*[\r\n\u2028\u2029]+[
    // \t]*". A match never starts right after a space or tab unless the previous match ended there
    // (it would have started at that space), so the guard in front changes no match; it only keeps
    // a long run of spaces without a line break from being scanned again from each of its spaces.
    static const Text::Regex lineBreaks(R"((?:(?<![ \t])|\G)[ \t]*[\r\n\u2028\u2029]+[ \t]*)");
    return Text::trim(lineBreaks.replace(text, " "));
}

}  // namespace PasteText
