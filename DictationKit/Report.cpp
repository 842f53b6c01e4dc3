#include "DictationKit/Report.h"

#include <string_view>
#include <vector>

#include "DictationKit/PlatformWords.h"
#include "DictationKit/Text.h"

#ifndef TALVEX_SUPPORT_EMAIL
#error "TALVEX_SUPPORT_EMAIL must name the support address of the build"
#endif

namespace Report {

const std::string supportAddress = TALVEX_SUPPORT_EMAIL;

namespace {

// How far back from the end of a clipped text a word break may be to cut there.
constexpr std::size_t wordBreakReach = 40;

// The URL query characters minus & = + ? (and #, which a query never allows).
bool isAllowedInQuery(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~!$'()*,;:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percentEncoded(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAllowedInQuery(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

bool isWhitespaceCharacter(const std::string& character) {
    const std::u32string scalars = Text::decode(character);
    return !scalars.empty() && Text::isWhitespace(scalars.front());
}

// The clipped text `chars[0, count)` backed off to its last whitespace character when that lies
// within the last `wordBreakReach` characters and is not the first one.
std::size_t backedOff(const std::vector<std::string>& chars, std::size_t count) {
    for (std::size_t i = count; i > 0; --i) {
        const std::size_t index = i - 1;
        if (isWhitespaceCharacter(chars[index])) {
            const bool withinReach = count - index <= wordBreakReach;
            return (index > 0 && withinReach) ? index : count;
        }
    }
    return count;
}

std::string clipped(const std::string& label, const std::string& text) {
    return "\n\n" + label + ":\n" + clip(text, maxChars, maxEncodedBytes);
}

}  // namespace

Dictation Dictation::after(const std::string& raw, const std::string& result,
                           const std::optional<CleanupSkip>& skip) {
    if (skip) {
        return {raw, "(not cleaned: " + skip->text() + ")"};
    }
    return {raw, result.empty() ? "(nothing pasted: only filler)" : result};
}

std::string lastSkipLine(const std::string& reason) {
    return "Last on-device cleanup skipped: " + reason;
}

bool showsSkipNote(CleanupEngine effective, const std::optional<CleanupSkip>& skip) {
    return effective == CleanupEngine::onDevice && skip.has_value();
}

std::optional<Dictation> included(const std::optional<Dictation>& dictation, bool checked) {
    return checked ? dictation : std::nullopt;
}

std::string crlf(const std::string& s) {
    // CR and LF are single bytes that never occur inside a multi-byte UTF-8 sequence, so a walk
    // over bytes is a walk over scalars.
    std::string out;
    out.reserve(s.size());
    bool afterCR = false;
    for (char c : s) {
        if (c == '\n' && !afterCR) {
            out.push_back('\r');
        }
        out.push_back(c);
        afterCR = c == '\r';
    }
    return out;
}

std::string encoded(const std::string& s) {
    return percentEncoded(crlf(Text::valid(s)));
}

std::string clip(const std::string& s, std::size_t max, std::size_t maxEncoded) {
    // Invalid UTF-8 is read as U+FFFD throughout, so each character's cost is what it encodes to.
    const std::string text = Text::valid(s);
    const std::vector<std::string> chars = Text::characters(text);
    if (chars.size() <= max && encoded(text).size() <= maxEncoded) {
        return s;
    }
    const std::size_t markerCost = encoded(clipMarker).size();
    if (markerCost > maxEncoded) {
        return {};
    }
    const std::size_t budget = maxEncoded - markerCost;
    std::size_t kept = 0;
    std::size_t spent = 0;
    while (kept < chars.size() && kept < max) {
        const std::size_t cost = encoded(chars[kept]).size();
        if (spent + cost > budget) {
            break;
        }
        spent += cost;
        ++kept;
    }
    kept = backedOff(chars, kept);
    std::string out;
    for (std::size_t i = 0; i < kept; ++i) {
        out += chars[i];
    }
    return out + clipMarker;
}

std::string body(const std::string& version, const std::string& os, CleanupEngine engine,
                 const std::optional<std::string>& lastSkip,
                 const std::optional<Dictation>& dictation) {
    std::string text =
        "Describe the problem here (please don't paste private text):\n\n\n---\nApp version: " +
        version;
    text += "\n" + std::string(PlatformWords::here().systemName) + ": " + os;
    text += "\nCleanup engine: " + label(engine);
    text += "\nLast on-device skip reason: " + lastSkip.value_or("none");
    text += "\n";
    if (!dictation) {
        return text + noTranscriptLine;
    }
    text += transcriptLine;
    text += clipped("Original", dictation->original);
    text += clipped("Cleaned", dictation->cleaned);
    return text;
}

std::string mailto(const std::string& to, const std::string& version, const std::string& os,
                   CleanupEngine engine, const std::optional<std::string>& lastSkip,
                   const std::optional<Dictation>& dictation) {
    return "mailto:" + encoded(to) + "?subject=" + encoded(subject) +
           "&body=" + encoded(body(version, os, engine, lastSkip, dictation));
}

}  // namespace Report
