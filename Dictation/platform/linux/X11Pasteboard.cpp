#include "Dictation/platform/linux/X11Pasteboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/X11ClipboardAtoms.h"
#include "Dictation/platform/linux/X11ClipboardReader.h"
#include "Dictation/platform/linux/X11ClipboardServer.h"
#include "Dictation/platform/linux/X11ClipboardTargets.h"

namespace {

using Clock = std::chrono::steady_clock;

// The offered targets of a listing: what the owner answered to TARGETS, or absent.
struct Listing {
    std::int64_t count = 0;
    std::vector<std::string> types;
};

// One chunk must fit in one request to the server.
X11Pasteboard::Limits withChunkCap(X11Pasteboard::Limits limits, xcb_connection_t* connection) {
    const std::size_t maxRequest = std::size_t{xcb_get_maximum_request_length(connection)} * 4;
    limits.chunkBytes = std::clamp<std::size_t>(limits.chunkBytes, 1024, maxRequest - 1024);
    return limits;
}

}  // namespace

class X11Pasteboard::Core {
  public:
    Core(xcb_connection_t* connection, const xcb_screen_t& screen, std::uint8_t xfixesEvent,
         Limits limits, const std::string& selection);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    const Limits& limits() const { return limits_; }
    std::int64_t count() const { return count_.load(); }

    // Blocking calls for other threads.
    std::optional<Listing> list();
    std::optional<std::string> read(const std::string& type, std::int64_t count,
                                    std::size_t maxBytes);
    bool own(std::optional<std::vector<X11ClipboardTargets::Served>> contents);
    // Asks the clipboard manager to keep our contents, when we own the clipboard and a manager
    // runs; serves its reads and waits at most the hand-over limit for its answer.
    bool handOver();

  private:
    // A conversion waiting for the reader: TARGETS for a listing, or one type of a listing.
    struct PendingRead {
        xcb_atom_t target;
        std::optional<std::int64_t> count;  // the listing's count; absent for a listing
        std::size_t maxBytes;
        std::shared_ptr<std::promise<std::optional<X11Converted>>> result;
        std::shared_ptr<std::int64_t> startedAt;  // the change count when it started
        int attempts = 0;
        bool retry = false;  // ask again when it ends without data
    };
    // A write (contents) or a clear (none) waiting for its server timestamp.
    struct PendingOwn {
        std::optional<std::vector<X11ClipboardTargets::Served>> contents;
        std::shared_ptr<std::promise<bool>> result;
    };
    // Our request to the clipboard manager, waiting for its answer.
    struct PendingHandOver {
        std::shared_ptr<std::promise<bool>> result;
        Clock::time_point deadline;
    };
    // An ownership change of ours, to recognise its XFixes notice.
    struct OurChange {
        xcb_window_t owner;
        xcb_timestamp_t time;
    };

    bool post(std::function<void()> command);
    void run();
    void runCommands();
    void dispatch(const xcb_generic_event_t& event);
    void pumpReads();
    void finishRead(std::optional<X11Converted> data);
    void onStamp(xcb_timestamp_t time);
    void onOwnerChange(const xcb_xfixes_selection_notify_event_t& event);
    int pollTimeoutMs() const;
    void shutDown();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t xfixesEvent_;
    Limits limits_;
    int wake_ = -1;
    X11ClipboardAtoms atoms_;
    xcb_atom_t selection_, property_, stamp_, incr_, targets_, manager_, saveTargets_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::atomic<std::int64_t> count_{1};

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;

    // Clipboard thread only.
    std::unique_ptr<X11ClipboardReader> reader_;
    std::unique_ptr<X11ClipboardServer> server_;
    std::deque<PendingRead> reads_;
    std::optional<PendingRead> current_;
    std::deque<PendingOwn> owns_;
    std::deque<OurChange> ourChanges_;
    std::optional<PendingHandOver> handOver_;
    std::thread thread_;
};

X11Pasteboard::Core::Core(xcb_connection_t* connection, const xcb_screen_t& screen,
                          std::uint8_t xfixesEvent, Limits limits, const std::string& selection)
    : connection_(connection),
      root_(screen.root),
      xfixesEvent_(xfixesEvent),
      limits_(withChunkCap(limits, connection)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      atoms_(connection) {
    const auto a = atoms_.intern(std::vector<std::string>{selection, "_TALVEX_SELECTION",
                                                          "_TALVEX_TIMESTAMP", "INCR", "TARGETS",
                                                          "CLIPBOARD_MANAGER", "SAVE_TARGETS"});
    selection_ = a[0];
    property_ = a[1];
    stamp_ = a[2];
    incr_ = a[3];
    targets_ = a[4];
    manager_ = a[5];
    saveTargets_ = a[6];

    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_xfixes_select_selection_input(connection_, window_, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    reader_ = std::make_unique<X11ClipboardReader>(
        connection_, root_, selection_, property_, incr_,
        X11ClipboardReader::Limits{limits_.readStep, limits_.readBudget});
    server_ = std::make_unique<X11ClipboardServer>(
        connection_, atoms_, window_, selection_,
        X11ClipboardServer::Limits{limits_.chunkBytes, limits_.serveStep});
    xcb_flush(connection_);
    thread_ = std::thread([this] { run(); });
}

X11Pasteboard::Core::~Core() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    xcb_disconnect(connection_);
}

bool X11Pasteboard::Core::post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        commands_.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    return true;
}

std::optional<Listing> X11Pasteboard::Core::list() {
    auto result = std::make_shared<std::promise<std::optional<X11Converted>>>();
    auto answer = result->get_future();
    auto startedAt = std::make_shared<std::int64_t>(0);
    const bool posted = post([this, result, startedAt] {
        // The owner query is a round trip: every owner change before it is dispatched before
        // the listing starts, so the listing's count is that of the owner it reads.
        X11Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
        // No owner: the listing is empty (answered like the others, once the events before
        // the round trip are dispatched).
        const bool empty = reply && reply->owner == XCB_WINDOW_NONE;
        reads_.push_back({empty ? xcb_atom_t{XCB_ATOM_NONE} : targets_, std::nullopt,
                          std::size_t{1} << 20, result, startedAt});
    });
    if (!posted) {
        return std::nullopt;
    }
    try {
        const auto targets = answer.get();
        if (!targets) {
            return std::nullopt;
        }
        Listing listing{*startedAt, {}};
        if (targets->type == XCB_ATOM_NONE) {
            return listing;  // no owner: empty
        }
        if (targets->format != 32 ||
            (targets->type != XCB_ATOM_ATOM && targets->type != targets_)) {
            log("clipboard read: the owner answered TARGETS with something else");
            return std::nullopt;
        }
        std::vector<xcb_atom_t> atoms(targets->bytes.size() / 4);
        std::memcpy(atoms.data(), targets->bytes.data(), atoms.size() * 4);
        auto named = std::make_shared<std::promise<std::vector<std::string>>>();
        auto names = named->get_future();
        if (!post([this, named, atoms] {
                std::vector<std::string> out;
                for (auto& n : atoms_.names(atoms)) {
                    if (n) {
                        out.push_back(std::move(*n));
                    }
                }
                named->set_value(std::move(out));
            })) {
            return std::nullopt;
        }
        listing.types = X11ClipboardTargets::offered(names.get(), limits_.maxTypes);
        return listing;
    } catch (const std::future_error&) {
        return std::nullopt;  // the pasteboard went
    }
}

std::optional<std::string> X11Pasteboard::Core::read(const std::string& type, std::int64_t count,
                                                     std::size_t maxBytes) {
    auto result = std::make_shared<std::promise<std::optional<X11Converted>>>();
    auto answer = result->get_future();
    if (!post([this, result, type, count, maxBytes] {
            const xcb_atom_t target = atoms_.intern(type);
            if (target == XCB_ATOM_NONE) {
                result->set_value(std::nullopt);
                return;
            }
            reads_.push_back({target, count, maxBytes, result, nullptr});
        })) {
        return std::nullopt;
    }
    try {
        auto data = answer.get();
        if (!data || data->type == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        return std::move(data->bytes);
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

bool X11Pasteboard::Core::own(std::optional<std::vector<X11ClipboardTargets::Served>> contents) {
    auto result = std::make_shared<std::promise<bool>>();
    auto answer = result->get_future();
    if (!post([this, result, contents = std::move(contents)]() mutable {
            owns_.push_back({std::move(contents), result});
            // A zero-length append yields a PropertyNotify with the server's current time.
            xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, stamp_,
                                XCB_ATOM_INTEGER, 32, 0, nullptr);
        })) {
        return false;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;
    }
}

void X11Pasteboard::Core::onStamp(xcb_timestamp_t time) {
    if (owns_.empty()) {
        return;
    }
    auto op = std::move(owns_.front());
    owns_.pop_front();
    const xcb_window_t owner = op.contents ? window_ : xcb_window_t{XCB_WINDOW_NONE};
    xcb_set_selection_owner(connection_, owner, selection_, time);
    X11Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    if (!reply || reply->owner != owner) {
        log("clipboard: could not take the clipboard");
        op.result->set_value(false);
        return;
    }
    if (op.contents) {
        server_->serve(std::move(*op.contents), time);
    } else {
        server_->stop();
    }
    ourChanges_.push_back({owner, time});
    ++count_;
    reader_->cancel();  // a read in flight belongs to the earlier owner
    op.result->set_value(true);
}

void X11Pasteboard::Core::onOwnerChange(const xcb_xfixes_selection_notify_event_t& event) {
    if (event.selection != selection_) {
        return;
    }
    const auto ours = std::find_if(ourChanges_.begin(), ourChanges_.end(), [&](const auto& c) {
        return event.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
               c.owner == event.owner && c.time == event.selection_timestamp;
    });
    if (ours != ourChanges_.end()) {
        ourChanges_.erase(ourChanges_.begin(), ours + 1);
        return;
    }
    ++count_;
    if (current_ && !current_->count && current_->attempts < 3) {
        // The listing may have been asked of the new owner already: ask again.
        current_->retry = true;
    }
    reader_->cancel();
}

void X11Pasteboard::Core::pumpReads() {
    while (!reader_->busy() && !reads_.empty()) {
        auto next = std::move(reads_.front());
        reads_.pop_front();
        if (next.count && *next.count != count_.load()) {
            next.result->set_value(std::nullopt);  // the clipboard changed since the listing
            continue;
        }
        if (next.startedAt) {
            *next.startedAt = count_.load();
        }
        if (next.target == XCB_ATOM_NONE) {
            next.result->set_value(X11Converted{});
            continue;
        }
        const auto target = next.target;
        const auto maxBytes = next.maxBytes;
        current_ = std::move(next);
        reader_->start(target, maxBytes, [this](auto data) { finishRead(std::move(data)); });
    }
}

void X11Pasteboard::Core::finishRead(std::optional<X11Converted> data) {
    auto read = std::move(*current_);
    current_.reset();
    if (!data && read.retry) {
        read.retry = false;
        ++read.attempts;
        reads_.push_front(std::move(read));
        return;
    }
    read.result->set_value(std::move(data));
}

bool X11Pasteboard::Core::handOver() {
    auto result = std::make_shared<std::promise<bool>>();
    auto answer = result->get_future();
    if (!post([this, result] {
            X11Reply<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(
                connection_, xcb_get_selection_owner(connection_, manager_), nullptr));
            if (!server_->owns() || !manager || manager->owner == XCB_WINDOW_NONE) {
                result->set_value(false);
                return;
            }
            // No property: the manager keeps every target.
            xcb_convert_selection(connection_, window_, manager_, saveTargets_, XCB_ATOM_NONE,
                                  XCB_CURRENT_TIME);
            handOver_ = PendingHandOver{result, Clock::now() + limits_.handOver};
        })) {
        return false;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;
    }
}

void X11Pasteboard::Core::dispatch(const xcb_generic_event_t& event) {
    const auto type = event.response_type & 0x7F;
    if (type == 0) {
        server_->onError(reinterpret_cast<const xcb_generic_error_t&>(event));
    } else if (type == XCB_SELECTION_REQUEST) {
        server_->onSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
    } else if (type == XCB_SELECTION_CLEAR) {
        server_->onSelectionClear(reinterpret_cast<const xcb_selection_clear_event_t&>(event));
    } else if (type == XCB_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (notify.selection == manager_) {
            if (handOver_) {
                handOver_->result->set_value(true);
                handOver_.reset();
            }
        } else {
            reader_->onSelectionNotify(notify);
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (p.window == window_ && p.atom == stamp_ && p.state == XCB_PROPERTY_NEW_VALUE) {
            onStamp(p.time);
        } else {
            // Our own reader may be the requestor of our own transfer: both look at it.
            reader_->onPropertyNotify(p);
            server_->onPropertyNotify(p);
        }
    } else if (type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        onOwnerChange(reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event));
    }
}

void X11Pasteboard::Core::runCommands() {
    std::deque<std::function<void()>> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& c : commands) {
        c();
    }
}

int X11Pasteboard::Core::pollTimeoutMs() const {
    std::optional<Clock::time_point> next = reader_->deadline();
    if (const auto d = server_->deadline(); d && (!next || *d < *next)) {
        next = d;
    }
    if (handOver_ && (!next || handOver_->deadline < *next)) {
        next = handOver_->deadline;
    }
    if (!next) {
        return -1;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(ms + 1, 0, 60000));
}

void X11Pasteboard::Core::run() {
    const int fd = xcb_get_file_descriptor(connection_);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        runCommands();
        const auto now = Clock::now();
        reader_->expire(now);
        server_->expire(now);
        if (handOver_ && now >= handOver_->deadline) {
            log("clipboard: the clipboard manager did not take the contents in time");
            handOver_->result->set_value(false);
            handOver_.reset();
        }
        while (X11Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            dispatch(*event);
        }
        if (xcb_connection_has_error(connection_)) {
            log("clipboard: the X connection broke");
            break;
        }
        pumpReads();
        xcb_flush(connection_);
        pollfd fds[] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, pollTimeoutMs()) > 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t n = 0;
            [[maybe_unused]] const auto r = ::read(wake_, &n, sizeof n);
        }
    }
    shutDown();
}

void X11Pasteboard::Core::shutDown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        commands_.clear();  // their callers see a broken promise: no answer
    }
    reader_->cancel();
    for (auto& r : reads_) {
        r.result->set_value(std::nullopt);
    }
    reads_.clear();
    for (auto& o : owns_) {
        o.result->set_value(false);
    }
    owns_.clear();
    if (handOver_) {
        handOver_->result->set_value(false);
        handOver_.reset();
    }
    server_.reset();  // lets the providers go, on this thread
    reader_.reset();
    xcb_flush(connection_);
}

// --- the read items

namespace {

class X11ReadItem final : public PasteboardReadItem {
  public:
    X11ReadItem(std::weak_ptr<X11Pasteboard::Core> core, std::int64_t count,
                std::vector<std::string> types)
        : core_(std::move(core)), count_(count), types_(std::move(types)) {}

    const std::vector<std::string>& types() const override { return types_; }

    std::optional<std::string> dataForType(const std::string& type) override;

  private:
    std::weak_ptr<X11Pasteboard::Core> core_;
    std::int64_t count_;
    std::vector<std::string> types_;
    std::mutex mutex_;
    std::size_t used_ = 0;  // bytes returned so far, against the item's limit
};

}  // namespace

std::optional<std::string> X11ReadItem::dataForType(const std::string& type) {
    const auto core = core_.lock();
    if (!core || std::find(types_.begin(), types_.end(), type) == types_.end()) {
        return std::nullopt;
    }
    std::size_t budget = 0;
    {
        std::lock_guard lock(mutex_);
        budget = std::min(core->limits().maxTypeBytes, core->limits().maxItemBytes - used_);
    }
    auto data = core->read(type, count_, budget);
    if (data) {
        std::lock_guard lock(mutex_);
        used_ += data->size();
    }
    return data;
}

// --- the pasteboard

std::unique_ptr<X11Pasteboard> X11Pasteboard::open(const std::string& display) {
    return open(display, Limits{});
}

std::unique_ptr<X11Pasteboard> X11Pasteboard::open(const std::string& display, Limits limits,
                                                   Selection selection) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        log("clipboard: no X display");
        return nullptr;
    }
    X11Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    const auto* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!version || !xfixes || !xfixes->present) {
        xcb_disconnect(connection);
        log("clipboard: the X server lacks XFixes");
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    const std::string name = selection == Selection::primary ? "PRIMARY" : "CLIPBOARD";
    auto core =
        std::make_shared<Core>(connection, *screens.data, xfixes->first_event, limits, name);
    return std::make_unique<X11Pasteboard>(std::move(core), selection);
}

X11Pasteboard::~X11Pasteboard() {
    if (selection_ == Selection::clipboard) {
        core_->handOver();
    }
}

std::int64_t X11Pasteboard::changeCount() {
    return core_->count();
}

std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>> X11Pasteboard::pasteboardItems() {
    auto listing = core_->list();
    if (!listing) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<PasteboardReadItem>> items;
    if (!listing->types.empty()) {
        items.push_back(
            std::make_shared<X11ReadItem>(core_, listing->count, std::move(listing->types)));
    }
    return items;
}

bool X11Pasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    return core_->own(X11ClipboardTargets::served(items));
}

bool X11Pasteboard::clearContents() {
    return core_->own(std::nullopt);
}
