// ModelStamp::parse of any text never crashes and accepts only the canonical form: whatever it
// accepts formats back to exactly the input, and a stamp it formats parses back to its parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "DictationKit/ModelStamp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ModelStamp::parse(text);
    if (parsed.has_value()) {
        if (ModelStamp::value(parsed->first, parsed->second) != text) {
            std::abort();
        }
        if (!ModelStamp::trusted(std::string(text), parsed->first, parsed->second.size,
                                 parsed->second)) {
            std::abort();
        }
    }
    // The bytes read as a fingerprint always give a stamp that parses back to the same values.
    if (size >= 32) {
        ModelStamp::Fingerprint print;
        std::memcpy(&print.size, data, 8);
        std::memcpy(&print.inode, data + 8, 8);
        std::memcpy(&print.mtimeNs, data + 16, 8);
        std::memcpy(&print.ctimeNs, data + 24, 8);
        const std::string digest(64, "0123456789abcdef"[data[0] % 16]);
        const auto back = ModelStamp::parse(ModelStamp::value(digest, print));
        if (!back.has_value() || back->first != digest || !(back->second == print)) {
            std::abort();
        }
    }
    return 0;
}
