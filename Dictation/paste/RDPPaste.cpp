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

std::optional<std::string> RDPPaste::provideDataForType(const std::string&) {
    const std::int64_t readMs = sinceStart();
    main_.async([weak = weak_from_this(), readMs] {
        if (auto self = weak.lock(); self && self->onRead) {
            self->onRead(*self, readMs);
        }
    });
    return text;
}

void RDPPaste::pasteboardFinishedWithDataProvider() {
    main_.async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->onFinished) {
            self->onFinished(*self);
        }
    });
}
