#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Dictation/platform/Pasteboard.h"

// The general pasteboard on a Wayland compositor with data control (ext_data_control_manager_v1,
// else wlroots' zwlr_data_control_manager_v1): the clipboard of the seat, read and written without
// a window or the focus. It has its own Wayland connection and thread: the thread serves our
// contents to other applications (large data without blocking, a time limit per step), counts the
// seat's selection changes (so any application's copy moves the change count, and the count read
// right after our own write identifies it) and hands readers a pipe from the current owner. Every
// type the owner offers is listed and read byte for byte; the plain text is also offered under its
// aliases (text/plain;charset=utf-8, text/plain, STRING, TEXT) and the marker types bring the
// clipboard managers' "secret" hint, as on X11. The primary selection (what terminals paste
// with Shift+Insert) is a pasteboard of its own, where the compositor's data control has it
// (ext: always; wlr: version 2).
class WaylandPasteboard final : public Pasteboard {
  public:
    enum class Selection { clipboard, primary };
    // The data control protocols: ext-data-control-v1, and wlroots' older protocol with the same
    // requests and events under other names.
    enum class Protocol { ext, wlr };

    struct Limits {
        std::chrono::milliseconds readStep{1000};     // longest wait for each answer of an owner
        std::chrono::milliseconds readBudget{15000};  // longest read of one type
        std::size_t maxTypeBytes = std::size_t{100} << 20;
        std::size_t maxItemBytes = std::size_t{256} << 20;  // all types of one listing together
        std::size_t maxTypes = 64;
        std::chrono::milliseconds serveStep{5000};  // longest wait for a reader to take more
    };

    // Connects to `display` ("" = $WAYLAND_DISPLAY) and speaks ext data control where the
    // compositor offers it, else wlr data control; `only` allows just that one. Null, with a log
    // line, when there is no compositor or it offers neither (for the primary selection: wlr
    // data control of version 2 at least). The log line at the start names the protocol.
    static std::unique_ptr<WaylandPasteboard> open(const std::string& display = "");
    static std::unique_ptr<WaylandPasteboard> open(const std::string& display, Limits limits,
                                                   Selection selection = Selection::clipboard,
                                                   std::optional<Protocol> only = std::nullopt);
    ~WaylandPasteboard() override;
    WaylandPasteboard(const WaylandPasteboard&) = delete;
    WaylandPasteboard& operator=(const WaylandPasteboard&) = delete;

    std::int64_t changeCount() override;
    std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>> pasteboardItems() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    bool clearContents() override;

    // The protocol this pasteboard speaks.
    Protocol protocol() const;

    // The connection and its thread (made by `open`).
    class Core;
    explicit WaylandPasteboard(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  private:
    std::shared_ptr<Core> core_;
};
