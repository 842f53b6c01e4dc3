#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "Dictation/platform/Pasteboard.h"

// The general pasteboard on the X11 CLIPBOARD selection, or a pasteboard on the PRIMARY
// selection (what terminals such as xterm paste with Shift+Insert). It has its own X connection
// and thread: the thread serves our contents to other applications, reads theirs, and counts owner
// changes (XFixes), so that any application's copy moves the change count. Callers on other
// threads wait for the thread's answer; a read waits at most its limits below.
class X11Pasteboard final : public Pasteboard {
  public:
    struct Limits {
        std::chrono::milliseconds readStep{1000};     // longest wait for each answer of an owner
        std::chrono::milliseconds readBudget{15000};  // longest read of one type
        std::size_t maxTypeBytes = std::size_t{100} << 20;
        std::size_t maxItemBytes = std::size_t{256} << 20;  // all types of one listing together
        std::size_t maxTypes = 64;
        std::size_t chunkBytes = std::size_t{1} << 20;  // larger data is served by INCR
        std::chrono::milliseconds serveStep{5000};      // longest wait for a reader's next step
        std::chrono::milliseconds handOver{2000};       // longest wait for the clipboard manager
    };

    enum class Selection { clipboard, primary };

    // Connects to `display` ("" = $DISPLAY) for `selection`; null, with a log line, when there
    // is no display or it lacks the XFixes extension.
    static std::unique_ptr<X11Pasteboard> open(const std::string& display = "");
    static std::unique_ptr<X11Pasteboard> open(const std::string& display, Limits limits,
                                               Selection selection = Selection::clipboard);
    // When we own the CLIPBOARD (a restored copy of the user's is ours) and a clipboard manager
    // runs, the manager is asked to keep the contents before we go, as X11 applications do on
    // quitting; otherwise the user's clipboard would go with us. Managers keep only the
    // CLIPBOARD: a PRIMARY selection goes with us, as any application's does.
    ~X11Pasteboard() override;
    X11Pasteboard(const X11Pasteboard&) = delete;
    X11Pasteboard& operator=(const X11Pasteboard&) = delete;

    std::int64_t changeCount() override;
    std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>> pasteboardItems() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    bool clearContents() override;

    // The connection and its thread (made by `open`).
    class Core;
    X11Pasteboard(std::shared_ptr<Core> core, Selection selection)
        : core_(std::move(core)), selection_(selection) {}

  private:
    std::shared_ptr<Core> core_;
    Selection selection_;
};
