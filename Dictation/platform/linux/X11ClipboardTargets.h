#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Dictation/platform/Pasteboard.h"

// What the CLIPBOARD offers and serves, by target name (no X calls here).
namespace X11ClipboardTargets {

// Targets that describe the selection rather than hold its data.
inline const std::vector<std::string> metaTargets{"TARGETS", "TIMESTAMP", "MULTIPLE",
                                                  "SAVE_TARGETS", "DELETE"};
// The names under which the plain-text type is served.
inline const std::vector<std::string> plainTextAliases{"UTF8_STRING", "text/plain;charset=utf-8",
                                                       "STRING", "TEXT"};
// Types that ask clipboard-history tools not to record the text.
inline const std::vector<std::string> markerTypes{"org.nspasteboard.TransientType",
                                                  "org.nspasteboard.ConcealedType"};
// The hint Linux clipboard managers honour for the same purpose, and its value.
inline constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";
inline constexpr const char* passwordManagerHintValue = "secret";

bool isMeta(std::string_view name);
bool isValidUTF8(std::string_view text);
// The alias whose data is Latin-1, not UTF-8.
inline constexpr const char* latin1Alias = "STRING";
// `utf8` in Latin-1: a character Latin-1 lacks (or a byte that is not UTF-8) becomes "?".
std::string latin1(std::string_view utf8);

// The types a reader lists for the offered target names: meta targets, empty names, names
// that are not UTF-8 and repeats left out, order kept, at most `maxTypes`.
std::vector<std::string> offered(const std::vector<std::string>& names, std::size_t maxTypes);

// One target as served: its name and its data, given now or by a provider on each request.
struct Served {
    std::string type;
    std::shared_ptr<const std::string> data;
    std::shared_ptr<PasteboardDataProvider> provider;
    // The data is UTF-8 text to be sent as Latin-1 (the plain text under STRING).
    bool asLatin1 = false;
};

// The targets that serve `items` (the clipboard holds one item, so the items' types are merged,
// the first of a repeated type winning): the plain-text type also under those of its aliases
// to which the same item gives no data of its own, and the password-manager hint when a marker type
// is present. Meta names cannot be overridden.
std::vector<Served> served(const std::vector<PasteboardItem>& items);

}  // namespace X11ClipboardTargets
