#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DictationKit/ClipboardSave.h"

class Pasteboard;
class PasteboardItem;

// A saved clipboard, shared by the read, the memo, the pastes and the restore that use it. A
// clipboard may hold an image of 100 MB, so its bytes are held once and never copied.
using SavedClipboard = std::shared_ptr<const ClipboardSave::Items>;

// One background read of the general pasteboard, shared by the reading thread and the main
// thread. Only `type` is touched by both, under its lock; the rest is main-thread state.
struct ClipboardRead {
    // Someone waiting for the read's items; called at most once.
    struct Waiter {
        std::function<void(std::optional<SavedClipboard>)> done;
    };

    // What a read names while it lists the items.
    static constexpr const char* itemList = "the item list";

    ClipboardRead(std::int64_t readCount, std::int64_t start) : count(readCount), t0(start) {}

    // The change count the read was started for, and when it started (uptime ms).
    const std::int64_t count;
    const std::int64_t t0;
    // Whether the read has finished, and the saved clipboard it got: absent when the clipboard
    // could not be read.
    bool finished = false;
    std::optional<SavedClipboard> items;
    std::shared_ptr<Waiter> waiter;

    // What is being read at the moment: the item list, then each type in turn.
    std::string type() const {
        std::lock_guard guard(lock_);
        return type_;
    }
    void setType(std::string type) {
        std::lock_guard guard(lock_);
        type_ = std::move(type);
    }

  private:
    mutable std::mutex lock_;
    std::string type_ = itemList;
};

// Reads every item of the pasteboard with its (type, data) pairs, naming in `read` what it is
// reading. May block; runs on a background queue. Types without data are left out; items are
// kept even when empty (the caller drops them). Absent when the clipboard could not be read: the
// owner did not list its items, or it listed some and gave the data of none (refused, no answer
// in time, over the size limit), which is not an empty clipboard.
std::optional<ClipboardSave::Items> readClipboard(Pasteboard& pasteboard, ClipboardRead& read);

// Saved items as pasteboard items that write them back, each with its (type, data) pairs.
std::vector<PasteboardItem> writableItems(const ClipboardSave::Items& items);
