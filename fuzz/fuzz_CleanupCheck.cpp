// Cleanup::check on any transcript and any output: it always returns, and its text is the
// transcript, the empty string, or taken from the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "DictationKit/Cleanup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte chooses the kind of output; the rest is the transcript and the output,
    // separated by the first 0xFF byte.
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = input.find('\xff');
    const std::string raw(input.substr(0, cut));
    std::optional<std::string> output;
    switch (data[0] % 4) {
        case 0:
            break;  // no output
        case 1:
            output = std::string(Cleanup::cutOffReply);
            break;
        default:
            output = cut == std::string_view::npos ? raw : std::string(input.substr(cut + 1));
            break;
    }
    const auto [text, skip] = Cleanup::check(raw, output);
    const bool fromOutput = !skip && output && output->find(text) != std::string::npos;
    if (!(text == raw || text.empty() || fromOutput)) {
        std::abort();
    }
    if (skip && text != raw) {
        std::abort();
    }
    return 0;
}
