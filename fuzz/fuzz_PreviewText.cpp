// The preview text rules and the single-line flattening of any bytes terminate without a fault,
// and the flattened text holds no line break and no white space at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DictationKit/PasteText.h"
#include "DictationKit/PreviewDisplay.h"
#include "DictationKit/PreviewText.h"
#include "DictationKit/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string flat = PasteText::singleLine(text);
    for (char32_t cp : Text::decode(flat)) {
        if (cp == U'\r' || cp == U'\n' || cp == U'\u2028' || cp == U'\u2029') {
            std::abort();
        }
    }
    if (Text::trim(flat) != flat) {
        std::abort();
    }

    const double seconds = size == 0 ? 0.0 : data[0] / 10.0;
    const bool show = PreviewText::shouldShow(text, seconds);
    if (show && (PreviewText::isNonSpeech(text) || PreviewText::isLoop(text))) {
        std::abort();
    }
    PreviewDisplay display;
    const auto shown = display.update(text, 0.0, seconds);
    if (shown.has_value() != (!text.empty()) || (show && shown != std::string(text))) {
        std::abort();
    }
    return 0;
}
