#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from a model or the transcriber made safe to put on the clipboard and paste: nothing in
// it can drive a terminal or reorder what the user sees.
namespace SafeText {

struct Cleaned {
    std::string text;
    // The number of code points dropped.
    std::size_t removed = 0;
};

// Whether `cp` is dropped before a paste: a C0 control other than line feed, tab and carriage
// return; DEL; a C1 control (U+0080–U+009F, among them the one-character CSI U+009B); a
// bidirectional embedding, override or isolate (U+202A–U+202E, U+2066–U+2069).
bool unsafe(char32_t cp);

// `text` without its unsafe code points. Line breaks stay: CR LF and a lone CR become LF (so no
// carriage return reaches the target, and none is counted as removed). Every invalid UTF-8
// sequence becomes U+FFFD, so no stray byte (a raw 0x9B is CSI to an 8-bit terminal) survives
// either; the result is always valid UTF-8.
Cleaned forPaste(std::string_view text);

}  // namespace SafeText
