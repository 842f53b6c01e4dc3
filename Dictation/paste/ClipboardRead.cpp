#include "Dictation/paste/ClipboardRead.h"

#include "Dictation/platform/Pasteboard.h"

std::optional<ClipboardSave::Items> readClipboard(Pasteboard& pasteboard, ClipboardRead& read) {
    ClipboardSave::Items result;
    auto items = pasteboard.pasteboardItems();
    if (!items) {
        return std::nullopt;
    }
    bool anyData = items->empty();
    for (const auto& item : *items) {
        ClipboardSave::Item pairs;
        for (const auto& type : item->types()) {
            read.setType(type);
            if (auto data = item->dataForType(type)) {
                pairs.emplace_back(type, std::move(*data));
                anyData = true;
            }
        }
        result.push_back(std::move(pairs));
    }
    if (!anyData) {
        return std::nullopt;
    }
    return result;
}

std::vector<PasteboardItem> writableItems(const ClipboardSave::Items& items) {
    std::vector<PasteboardItem> out;
    for (const auto& saved : items) {
        PasteboardItem item;
        for (const auto& [type, data] : saved) {
            item.setData(data, type);
        }
        out.push_back(std::move(item));
    }
    return out;
}
