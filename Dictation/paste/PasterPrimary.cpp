// The PRIMARY selection of a paste into a target that pastes it (Shift+Insert): the user's
// selection is saved within the clipboard's save budget, our text goes on it beside the
// clipboard's, and the selection comes back by the clipboard's rules and delays.
#include "Dictation/base/Log.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/Pasteboard.h"
#include "DictationKit/ClipboardMarkers.h"

namespace {

std::optional<SavedClipboard> keptItems(std::optional<ClipboardSave::Items> items) {
    if (!items) {
        return std::nullopt;
    }
    return std::make_shared<const ClipboardSave::Items>(ClipboardSave::kept(std::move(*items)));
}

}  // namespace

bool SystemPaster::usesPrimary(const Job& job) const {
    return services_.primary && !job->rdp && pastesPrimary(job->method);
}

void SystemPaster::savePrimary(const Job& job, const std::function<void()>& then) {
    const std::int64_t start = now();
    const std::int64_t count = services_.primary->changeCount();
    if (primaryMemo_.isOurs(count)) {
        // Our text of an earlier paste is still there: the selection before it is the user's.
        auto previous = primaryMemo_.previous(count, std::nullopt, ClipboardSave::Source::ours);
        primarySaved(job, start, std::move(previous.first));
        then();
        return;
    }
    // The first of the read and the budget to end decides; the other finds it answered.
    auto answered = std::make_shared<bool>(false);
    auto read = std::make_shared<Read>(count, start);
    auto finish = [job, start, answered, then](SystemPaster& self,
                                               std::optional<SavedClipboard> items) {
        if (*answered) {
            return;
        }
        *answered = true;
        self.primarySaved(job, start, std::move(items));
        then();
    };
    services_.readQueue->async([primary = services_.primary, read, finish, &main = services_.main,
                                weak = weak_from_this()] {
        auto items = readClipboard(*primary, *read);
        main.async([weak, finish, items = std::move(items)]() mutable {
            if (auto self = weak.lock()) {
                finish(*self, keptItems(std::move(items)));
            }
        });
    });
    after(ClipboardSave::saveBudgetMs, [read, answered, finish](SystemPaster& self) {
        if (!*answered) {
            log("primary selection save: the owner didn't answer (reading " + read->type() +
                "); not restored");
            finish(self, std::nullopt);
        }
    });
}

void SystemPaster::primarySaved(const Job& job, std::int64_t start,
                                std::optional<SavedClipboard> items) {
    job->steps.push_back({"primary", now() - start, 0});
    job->primarySaved = std::move(items);
    const auto size =
        job->primarySaved ? std::optional<std::size_t>((*job->primarySaved)->size()) : std::nullopt;
    const bool secret = job->primarySaved && ClipboardSave::markedSecret(**job->primarySaved);
    job->primaryRestore = ClipboardSave::restore(size, secret, false, true);
}

bool SystemPaster::writePrimary(const Job& job) {
    Pasteboard& primary = *services_.primary;
    PasteboardItem item;
    item.setString(job->text, PasteboardTypeString);
    for (const auto& marker : ClipboardMarkers::forTarget(false, false)) {
        item.setData({}, marker);
    }
    if (!primary.writeObjects({item})) {
        return false;
    }
    job->primaryCount = primary.changeCount();
    primaryMemo_.wrote(*job->primaryCount, job->primarySaved);
    return true;
}

void SystemPaster::restorePrimaryAfter(const Job& job, std::int64_t ms) {
    if (!job->primaryCount) {
        return;
    }
    const std::int64_t ourCount = *job->primaryCount;
    switch (job->primaryRestore) {
        case ClipboardSave::Restore::on:
        case ClipboardSave::Restore::cleared:
        case ClipboardSave::Restore::secret:
            after(ms, [job, ourCount](SystemPaster& self) {
                const auto items = job->primarySaved
                                       ? *job->primarySaved
                                       : std::make_shared<const ClipboardSave::Items>();
                self.restorePrimary(ourCount, job->primaryRestore, items);
            });
            return;
        case ClipboardSave::Restore::unsaved:
            log("restore unsaved: the previous primary selection couldn't be read; our text is "
                "cleared after " +
                std::to_string(ClipboardMarkers::fallbackClearSeconds) + " s if still ours");
            clearPrimaryLater(ourCount);
            return;
        case ClipboardSave::Restore::off:
        case ClipboardSave::Restore::skipped:
            return;
    }
}

void SystemPaster::restorePrimary(std::int64_t ourCount, ClipboardSave::Restore restore,
                                  const SavedClipboard& items) {
    Pasteboard& primary = *services_.primary;
    if (restore == ClipboardSave::Restore::secret) {
        const SecretDrop drop = dropSecret(primary, primaryMemo_, ourCount);
        log("primary selection " + secretNote(drop));
        if (drop == SecretDrop::failed) {
            clearPrimaryLater(ourCount);
        }
        return;
    }
    if (primary.changeCount() != ourCount) {
        log("primary selection changed since paste; not restoring");
        return;
    }
    const bool cleared = restore == ClipboardSave::Restore::cleared;
    const bool written =
        cleared ? primary.clearContents() : primary.writeObjects(writableItems(*items));
    if (!written) {
        log("primary selection restore failed: the selection could not be written");
        return;
    }
    primaryMemo_.restored(primary.changeCount(),
                          cleared ? std::make_shared<const ClipboardSave::Items>() : items);
    if (cleared) {
        log("primary selection cleared: it was empty before the paste");
    }
}

void SystemPaster::clearPrimaryLater(std::int64_t ourCount) {
    after(ClipboardMarkers::fallbackClearSeconds * 1000, [ourCount](SystemPaster& self) {
        Pasteboard& primary = *self.services_.primary;
        if (primary.changeCount() == ourCount && primary.clearContents()) {
            log("primary selection: copied text cleared after " +
                std::to_string(ClipboardMarkers::fallbackClearSeconds) + " s");
        }
    });
}
