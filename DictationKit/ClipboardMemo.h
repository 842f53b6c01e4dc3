#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "DictationKit/ClipboardSave.h"

// What the system remembers about the clipboard between pastes (main thread only):
// - cache: the last contents read, with the change count they were read at;
// - ours: the change count right after this system last wrote its own text, with the clipboard
//   that was current before that write (absent when it could not be read).
// Generic over the saved-clipboard type so that it can be tested with plain values.
template <class Saved = ClipboardSave::Items>
struct ClipboardMemo {
    struct Cache {
        std::int64_t count = 0;
        Saved items;
        bool operator==(const Cache&) const = default;
    };
    struct Ours {
        std::int64_t count = 0;
        std::optional<Saved> previous;
        bool operator==(const Ours&) const = default;
    };

    std::optional<Cache> cache;
    std::optional<Ours> ours;

    // Whether the clipboard at this change count holds this system's own text.
    bool isOurs(std::int64_t count) const { return ours.has_value() && ours->count == count; }

    // A read of the clipboard at this count finished; this system's own text is never cached.
    void read(std::int64_t count, Saved items) {
        if (!isOurs(count)) {
            cache = Cache{count, std::move(items)};
        }
    }

    // The previous clipboard of a paste at this count, and where it came from: the contents
    // saved before this system's own text, else the read's result (reported as `from`), else an
    // earlier read at the same count, else nothing.
    std::pair<std::optional<Saved>, ClipboardSave::Source> previous(std::int64_t count,
                                                                    std::optional<Saved> readItems,
                                                                    ClipboardSave::Source from) {
        if (isOurs(count)) {
            return {ours->previous, ClipboardSave::Source::ours};
        }
        if (!readItems.has_value()) {
            if (cache.has_value() && cache->count == count) {
                return {cache->items, ClipboardSave::Source::cache};
            }
            return {std::nullopt, ClipboardSave::Source::none};
        }
        read(count, *readItems);
        return {std::move(readItems), from};
    }

    // This system wrote its own text; `count` is the change count read right after the write.
    void wrote(std::int64_t count, std::optional<Saved> previousItems) {
        ours = Ours{count, std::move(previousItems)};
    }

    // Forgets what was recorded at any change count other than `count` (the current one): it
    // can never be used again.
    void keepOnly(std::int64_t count) {
        if (cache.has_value() && cache->count != count) {
            cache.reset();
        }
        if (ours.has_value() && ours->count != count) {
            ours.reset();
        }
    }

    // The previous clipboard was put back; `count` is the change count right after.
    void restored(std::int64_t count, Saved items) {
        ours.reset();
        cache = Cache{count, std::move(items)};
    }
};
