#include "Dictation/paste/ClipboardRead.h"

#include "Dictation/platform/Pasteboard.h"

ClipboardSave::Items readClipboard(Pasteboard& pasteboard, ClipboardRead& read) {
    ClipboardSave::Items result;
    auto items = pasteboard.pasteboardItems();
    if (!items) {
        return result;
    }
    for (const auto& item : *items) {
        ClipboardSave::Item pairs;
        for (const auto& type : item->types()) {
            read.setType(type);
            if (auto data = item->dataForType(type)) {
                pairs.emplace_back(type, std::move(*data));
            }
        }
        result.push_back(std::move(pairs));
    }
    return result;
}
