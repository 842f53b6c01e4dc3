#include "Dictation/paste/RDPPaste.h"

RDPPaste::RDPPaste(std::string text_, SavedClipboard saved_, ClipboardSave::Restore restore_,
                   MainQueue& main)
    : text(std::move(text_)),
      saved(std::move(saved_)),
      restore(restore_),
      t0(main.nowMs()),
      main_(main) {}

std::int64_t RDPPaste::sinceStart() const {
    return main_.nowMs() - t0;
}

std::optional<std::int64_t> RDPPaste::formatsMs() const {
    for (const auto& read : reads) {
        if (read.ask == RDPSync::Ask::formats) {
            return read.ms;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RDPPaste::provideDataForType(const std::string&) {
    noteRead(RDPSync::Ask::text);
    return text;
}

void RDPPaste::pasteboardNoticedRequest(const std::string& type) {
    const auto ask = RDPSync::askOf(type);
    if (ask != RDPSync::Ask::text) {
        noteRead(ask);
    }
}

void RDPPaste::noteRead(RDPSync::Ask ask) {
    const RDPSync::Read read{sinceStart(), ask};
    main_.async([weak = weak_from_this(), read] {
        if (auto self = weak.lock(); self && self->onRead) {
            self->onRead(*self, read);
        }
    });
}

void RDPPaste::pasteboardFinishedWithDataProvider() {
    main_.async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->onFinished) {
            self->onFinished(*self);
        }
    });
}
