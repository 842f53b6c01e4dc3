#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DictationKit/RawValue.h"

// Decisions about saving the user's clipboard before a paste and putting it back afterwards.
namespace ClipboardSave {

// One clipboard item: its (type, data) pairs in the order the item lists its types.
using Item = std::vector<std::pair<std::string, std::string>>;
// A saved clipboard: its items in clipboard order.
using Items = std::vector<Item>;

// The longest a paste waits for a clipboard read.
inline constexpr std::int64_t saveBudgetMs = 500;
// Default of the preference "restoreClipboardRDP".
inline constexpr bool restoreRDPDefault = true;

// Where the saved clipboard of a paste came from.
enum class Source { early, paste, ours, cache, none };

// What happens to the clipboard after the paste. `secret`: the saved clipboard was marked secret
// by a password manager, so it is never put back (our text is cleared instead).
enum class Restore { on, off, skipped, cleared, unsaved, secret };

// The type by which password managers mark what they copy as secret, and its value.
inline constexpr std::string_view secretHintType = "x-kde-passwordManagerHint";
inline constexpr std::string_view secretHintValue = "secret";

// What a paste does to get its saved clipboard.
struct Plan {
    enum class Kind { wait, ours, use, read };
    Kind kind = Kind::read;
    std::int64_t ms = 0;  // the wait, for Kind::wait

    static Plan wait(std::int64_t ms) { return {Kind::wait, ms}; }
    static Plan ours() { return {Kind::ours, 0}; }
    static Plan use() { return {Kind::use, 0}; }
    static Plan read() { return {Kind::read, 0}; }

    bool operator==(const Plan&) const = default;
};

// The read in flight when a paste starts: the change count it was started for and whether it
// has finished.
struct Started {
    std::int64_t count = 0;
    bool finished = false;
};

// The saved items without the items that kept no (type, data) pair, order kept.
template <class ItemList>
std::vector<ItemList> kept(std::vector<ItemList> items) {
    std::erase_if(items, [](const ItemList& item) { return item.empty(); });
    return items;
}

// ours: the clipboard holds this system's own text; read: no usable read is in flight; use: the
// read for this count has finished; wait: it is still running.
Plan plan(std::int64_t count, bool ours, const std::optional<Started>& started);

// Whether a saved clipboard is marked secret: one of its items has the secret hint type with the
// value "secret" (trailing white space or NULs of the value ignored).
bool markedSecret(const Items& items);

// The restore case from the number of saved items (absent when nothing could be read), whether
// they are marked secret, whether the target is a Remote Desktop client, and the
// "restoreClipboardRDP" preference.
Restore restore(const std::optional<std::size_t>& savedItems, bool secret, bool rdp,
                bool restoreRDP);

}  // namespace ClipboardSave

// "early", "paste", "ours", "cache", "none".
std::string rawValue(ClipboardSave::Source source);
// "on", "off", "skipped", "cleared", "unsaved", "secret".
std::string rawValue(ClipboardSave::Restore restore);

template <>
std::optional<ClipboardSave::Source> fromRaw<ClipboardSave::Source>(std::string_view text);
template <>
std::optional<ClipboardSave::Restore> fromRaw<ClipboardSave::Restore>(std::string_view text);

template <>
inline const std::vector<ClipboardSave::Source> allCases<ClipboardSave::Source>{
    ClipboardSave::Source::early, ClipboardSave::Source::paste, ClipboardSave::Source::ours,
    ClipboardSave::Source::cache, ClipboardSave::Source::none};
template <>
inline const std::vector<ClipboardSave::Restore> allCases<ClipboardSave::Restore>{
    ClipboardSave::Restore::on,      ClipboardSave::Restore::off,
    ClipboardSave::Restore::skipped, ClipboardSave::Restore::cleared,
    ClipboardSave::Restore::unsaved, ClipboardSave::Restore::secret};
