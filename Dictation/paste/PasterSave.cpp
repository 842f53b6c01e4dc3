// The clipboard reads and the save of one paste.
#include "Dictation/base/Log.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/Pasteboard.h"

using ClipboardSave::Source;

std::shared_ptr<SystemPaster::Read> SystemPaster::startRead(std::int64_t count) {
    auto read = std::make_shared<Read>(count, now());
    services_.readQueue->async(
        [pasteboard = services_.pasteboard, read, &main = services_.main, weak = weak_from_this()] {
            auto items = readClipboard(*pasteboard, *read);
            main.async([weak, read, items = std::move(items)]() mutable {
                if (auto self = weak.lock()) {
                    self->readFinished(read, std::move(items));
                }
            });
        });
    return read;
}

void SystemPaster::readFinished(const std::shared_ptr<Read>& read,
                                std::optional<ClipboardSave::Items> items) {
    read->finished = true;
    if (items) {
        read->items =
            std::make_shared<const ClipboardSave::Items>(ClipboardSave::kept(std::move(*items)));
    }
    const bool unchanged = services_.pasteboard->changeCount() == read->count;
    if (unchanged && read->items) {
        memo_.read(read->count, *read->items);
    }
    if (read->waiter) {
        const auto waiter = std::move(read->waiter);
        read->waiter = nullptr;
        waiter->done(read->items);
        return;
    }
    const std::int64_t took = now() - read->t0;
    if (took > ClipboardSave::saveBudgetMs) {
        log("clipboard save: the slow read (" + read->type() + ") returned after " +
            std::to_string(took) + "ms" +
            (unchanged ? "; kept as the last copy" : "; the clipboard changed since, dropped"));
    }
}

void SystemPaster::save(SaveDone done) {
    const std::int64_t count = services_.pasteboard->changeCount();
    std::optional<ClipboardSave::Started> started;
    if (pendingRead_ && pendingRead_->count == count) {
        started = ClipboardSave::Started{count, pendingRead_->finished};
    }
    const auto plan = ClipboardSave::plan(count, memo_.isOurs(count), started);
    switch (plan.kind) {
        case ClipboardSave::Plan::Kind::ours: {
            auto [items, source] = memo_.previous(count, std::nullopt, Source::ours);
            done({std::move(items), source, std::nullopt});
            return;
        }
        case ClipboardSave::Plan::Kind::use: {
            auto [items, source] = memo_.previous(count, pendingRead_->items, Source::early);
            done({std::move(items), source, std::nullopt});
            return;
        }
        case ClipboardSave::Plan::Kind::read:
            pendingRead_ = startRead(count);
            waitForRead(pendingRead_, count, Source::paste, ClipboardSave::saveBudgetMs,
                        std::move(done));
            return;
        case ClipboardSave::Plan::Kind::wait:
            waitForRead(pendingRead_, count, Source::early, plan.ms, std::move(done));
            return;
    }
}

void SystemPaster::waitForRead(const std::shared_ptr<Read>& read, std::int64_t count, Source from,
                               std::int64_t ms, SaveDone done) {
    auto waiter = std::make_shared<Waiter>();
    waiter->done = [weak = weak_from_this(), count, from,
                    done](std::optional<SavedClipboard> items) {
        if (auto self = weak.lock()) {
            auto [previous, source] = self->memo_.previous(count, std::move(items), from);
            done({std::move(previous), source, std::nullopt});
        }
    };
    read->waiter = waiter;
    after(ms, [read, weakWaiter = std::weak_ptr<Waiter>(waiter), count, from,
               done = std::move(done)](SystemPaster& self) {
        const auto stillWaiting = weakWaiter.lock();
        if (!stillWaiting || read->waiter != stillWaiting) {
            return;  // the read answered in time
        }
        read->waiter = nullptr;
        auto slowType = read->type();
        auto [previous, source] = self.memo_.previous(count, std::nullopt, from);
        done({std::move(previous), source, std::move(slowType)});
    });
}
