// Cleanup::parseResponse and Cleanup::isCutOff on any reply body: they always return, and a
// parsed text never has white space at its ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DictationKit/Cleanup.h"
#include "DictationKit/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto text = Cleanup::parseResponse(body);
    if (text && Text::trim(*text) != *text) {
        std::abort();
    }
    // A body that parses to text never counts as cut off.
    if (text && Cleanup::isCutOff(body)) {
        std::abort();
    }
    return 0;
}
