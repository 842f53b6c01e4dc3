#include "Dictation/platform/linux/X11ClipboardTargets.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace X11ClipboardTargets {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool has(const std::vector<Served>& out, std::string_view type) {
    return std::any_of(out.begin(), out.end(), [&](const Served& s) { return s.type == type; });
}

void add(std::vector<Served>& out, Served s) {
    if (!s.type.empty() && !isMeta(s.type) && !has(out, s.type)) {
        out.push_back(std::move(s));
    }
}

}  // namespace

bool isMeta(std::string_view name) {
    return contains(metaTargets, name);
}

namespace {

// The code point that starts at `i`, moving `i` past it; nothing when the bytes there are not
// UTF-8 (then `i` moves one byte on).
std::optional<std::uint32_t> decode(std::string_view text, std::size_t& i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07u;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + len > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<std::uint8_t>(text[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += len;
    return cp;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!decode(text, i)) {
            return false;
        }
    }
    return true;
}

std::string latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto cp = decode(utf8, i);
        out.push_back(cp && *cp <= 0xFF ? static_cast<char>(*cp) : '?');
    }
    return out;
}

std::vector<std::string> offered(const std::vector<std::string>& names, std::size_t maxTypes) {
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (out.size() >= maxTypes) {
            break;
        }
        if (!name.empty() && !isMeta(name) && isValidUTF8(name) && !contains(out, name)) {
            out.push_back(name);
        }
    }
    return out;
}

std::vector<Served> served(const std::vector<PasteboardItem>& items) {
    std::vector<Served> out;
    bool marked = false;
    for (const auto& item : items) {
        // A type the item gives data of its own keeps it: a restored clipboard may hold STRING
        // in Latin-1 or TEXT beside UTF8_STRING, and these are not the plain text's aliases then.
        std::vector<std::string> given;
        for (const auto& e : item.entries()) {
            given.push_back(e.type);
        }
        for (const auto& e : item.entries()) {
            Served s{e.type, e.provider ? nullptr : std::make_shared<const std::string>(e.data),
                     e.provider};
            marked = marked || contains(markerTypes, e.type);
            if (e.type == PasteboardTypeString) {
                for (const auto& alias : plainTextAliases) {
                    if (alias == e.type || !contains(given, alias)) {
                        add(out, Served{alias, s.data, s.provider, alias == latin1Alias});
                    }
                }
            } else {
                add(out, std::move(s));
            }
        }
    }
    if (marked) {
        add(out, Served{passwordManagerHint,
                        std::make_shared<const std::string>(passwordManagerHintValue), nullptr});
    }
    return out;
}

}  // namespace X11ClipboardTargets
