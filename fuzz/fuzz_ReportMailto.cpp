// The problem report's clipping and encoding with arbitrary bytes: a clipped text never exceeds
// its character or byte budget and ends on a whole character, the encoding decodes back to the
// text it came from, and the mailto: URL is always well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "DictationKit/Report.h"
#include "DictationKit/Text.h"

namespace {

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$'()*,;:@/").find(c) != std::string_view::npos;
}

// Decodes a percent-encoded part; nothing when it holds a character it should not.
std::optional<std::string> decoded(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) {
                return std::nullopt;
            }
            out.push_back(
                static_cast<char>(std::stoi(std::string(part.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (isPlain(part[i])) {
            out.push_back(part[i]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

void checkEncoded(const std::string& text) {
    const std::optional<std::string> back = decoded(Report::encoded(text));
    check(back.has_value());
    check(*back == Report::crlf(Text::valid(text)));
}

void checkClip(const std::string& text, std::size_t max, std::size_t maxEncoded) {
    const std::string clipped = Report::clip(text, max, maxEncoded);
    const std::string valid = Text::valid(text);
    if (Text::length(valid) <= max && Report::encoded(valid).size() <= maxEncoded) {
        check(clipped == text);
        return;
    }
    check(Report::encoded(clipped).size() <= maxEncoded);
    if (clipped.empty()) {
        check(Report::encoded(Report::clipMarker).size() > maxEncoded);
        return;
    }
    const std::string& marker = Report::clipMarker;
    check(clipped.size() >= marker.size());
    check(clipped.compare(clipped.size() - marker.size(), marker.size(), marker) == 0);
    const std::string kept = clipped.substr(0, clipped.size() - marker.size());
    check(valid.compare(0, kept.size(), kept) == 0);
    check(Text::length(kept) <= max);
    // The cut falls between two whole characters of the text.
    std::size_t boundary = 0;
    for (const std::string& character : Text::characters(valid)) {
        if (boundary >= kept.size()) {
            break;
        }
        boundary += character.size();
    }
    check(boundary == kept.size());
}

void checkMailto(const std::string& to, const std::optional<std::string>& lastSkip,
                 const Report::Dictation& dictation) {
    const std::string url =
        Report::mailto(to, "1.0 (1)", "6.1", CleanupEngine::onDevice, lastSkip, dictation);
    const std::string head = "mailto:";
    check(url.compare(0, head.size(), head) == 0);
    const std::size_t subject = url.find("?subject=");
    check(subject != std::string::npos);
    const std::size_t body = url.find("&body=", subject);
    check(body != std::string::npos);
    const std::optional<std::string> recipient =
        decoded(std::string_view(url).substr(head.size(), subject - head.size()));
    const std::optional<std::string> title =
        decoded(std::string_view(url).substr(subject + 9, body - subject - 9));
    const std::optional<std::string> text = decoded(std::string_view(url).substr(body + 6));
    check(recipient && title && text);
    check(*recipient == Report::crlf(Text::valid(to)));
    check(*title == Report::subject);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::size_t max = (data[0] | (data[1] << 8)) % 2000;
    const std::size_t maxEncoded = (data[2] | (data[3] << 8)) % 5000;
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    checkEncoded(text);
    checkClip(text, max, maxEncoded);
    checkClip(text, Report::maxChars, Report::maxEncodedBytes);

    const Report::Dictation dictation = Report::Dictation::after(text, text, std::nullopt);
    checkMailto(Report::supportAddress, std::nullopt, dictation);
    checkMailto(text, text, dictation);
    // Two clipped texts of at most maxEncodedBytes each, plus the fixed parts of the draft.
    const std::string bounded = Report::mailto(Report::supportAddress, "1.0 (1)", "6.1",
                                               CleanupEngine::claude, std::nullopt, dictation);
    check(bounded.size() <= 2 * Report::maxEncodedBytes + 1024);
    return 0;
}
