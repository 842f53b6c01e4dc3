#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/X11ClipboardTargets.h"
#include "Dictation/platform/linux/wayland/DataControl.h"

namespace {

using Clock = std::chrono::steady_clock;

// The plain text's names on Wayland besides X11's aliases.
constexpr const char* plainTextMime = "text/plain";

// A file descriptor closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Data being written to one reader.
struct Transfer {
    Fd fd;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    Clock::time_point deadline;
};

// One offer of the seat's selection, with the types announced for it.
struct Offer {
    wl_proxy* proxy = nullptr;
    std::vector<std::string> types;
};

// Our own contents while they are the selection.
struct Source {
    wl_proxy* proxy = nullptr;
    std::vector<X11ClipboardTargets::Served> served;
};

}  // namespace

class WaylandPasteboard::Core final : public DataControlEvents {
  public:
    Core(wl_display* display, Limits limits, Selection selection, std::optional<Protocol> only)
        : display_(display), limits_(limits), selection_(selection), only_(only) {}

    ~Core() {
        stop();
        for (auto& [proxy, offer] : offers_) {
            dc_->destroyOffer(proxy);
        }
        if (source_) {
            finish(*source_);
        }
        if (device_ != nullptr) {
            dc_->destroyDevice(device_);
        }
        if (manager_ != nullptr) {
            dc_->destroyManager(manager_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }

    // Binds the seat and data control (ext where the compositor offers it, else wlr) and learns
    // the current selection; false without them.
    bool start();

    // The protocol in use (after a successful start).
    const DataControl& dataControl() const { return *dc_; }

    std::int64_t changeCount() const { return changes_.load(); }
    const Limits& limits() const { return limits_; }

    // Runs `task` on the thread and waits for its result; `fallback` when the thread is gone.
    template <class T>
    T call(std::function<T()> task, T fallback) {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return fallback;
            }
            tasks_.push_back([promise, task = std::move(task)] { promise->set_value(task()); });
        }
        wake();
        return future.get();
    }

    // The current selection's types and the change it belongs to; none when it is empty.
    using Listing = std::pair<std::optional<std::vector<std::string>>, std::int64_t>;
    Listing listing() {
        return call<Listing>(
            [this]() -> Listing {
                if (current_ == nullptr) {
                    return {std::nullopt, changeCount()};
                }
                return {X11ClipboardTargets::offered(offers_.at(current_).types, limits_.maxTypes),
                        changeCount()};
            },
            Listing{std::nullopt, changeCount()});
    }

    // A pipe with the current owner's data of `type`, if the selection is still change `change`.
    Fd receive(const std::string& type, std::int64_t change) {
        const int fd = call<int>(
            [this, type, change] {
                if (current_ == nullptr || changeCount() != change) {
                    return -1;
                }
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0) {
                    return -1;
                }
                dc_->receive(current_, type.c_str(), fds[1]);
                wl_display_flush(display_);
                ::close(fds[1]);
                return fds[0];
            },
            -1);
        return Fd(fd);
    }

    bool write(std::vector<X11ClipboardTargets::Served> served) {
        return call<bool>(
            [this, served = std::move(served)]() mutable {
                auto source = std::make_unique<Source>();
                source->proxy = dc_->createDataSource(manager_);
                dc_->listenSource(source->proxy, this);
                for (const auto& s : served) {
                    dc_->offer(source->proxy, s.type.c_str());
                }
                source->served = std::move(served);
                setSelection(source->proxy);
                replaceSource(std::move(source));
                // Our own selection event comes back before the round trip ends.
                return wl_display_roundtrip(display_) >= 0;
            },
            false);
    }

    bool clear() {
        return call<bool>(
            [this] {
                setSelection(nullptr);
                replaceSource(nullptr);
                return wl_display_roundtrip(display_) >= 0;
            },
            false);
    }

    // The protocol's events.

    // A new offer, its types to follow.
    void dataOffer(wl_proxy* proxy) override {
        offers_[proxy] = Offer{proxy, {}};
        dc_->listenOffer(proxy, this);
    }

    void offerType(wl_proxy* proxy, const char* mimeType) override {
        if (const auto found = offers_.find(proxy); found != offers_.end()) {
            found->second.types.emplace_back(mimeType);
        }
    }

    // Each pasteboard keeps the offers of its own selection and drops the other's.
    void announced(Selection which, wl_proxy* proxy) override {
        if (which == selection_) {
            selection(proxy);
        } else if (proxy != nullptr && proxy != current_) {
            offers_.erase(proxy);
            dc_->destroyOffer(proxy);
        }
    }

    void finished() override {
        log("clipboard: the compositor ended data control");
        selection(nullptr);
    }

    void send(wl_proxy* proxy, const char* mimeType, int fd) override {
        Fd out(fd);
        if (!source_ || source_->proxy != proxy) {
            return;
        }
        const auto served = std::find_if(source_->served.begin(), source_->served.end(),
                                         [&](const auto& s) { return s.type == mimeType; });
        if (served == source_->served.end()) {
            return;
        }
        std::shared_ptr<const std::string> data = served->data;
        if (served->provider) {
            auto provided = served->provider->provideDataForType(served->type);
            if (!provided) {
                return;
            }
            data = std::make_shared<const std::string>(std::move(*provided));
        }
        if (served->asLatin1) {
            data = std::make_shared<const std::string>(X11ClipboardTargets::latin1(*data));
        }
        ::fcntl(out.get(), F_SETFL, ::fcntl(out.get(), F_GETFL) | O_NONBLOCK);
        transfers_.push_back(
            {std::move(out), std::move(data), 0, Clock::now() + limits_.serveStep});
        serveTransfers();
    }

    void cancelled(wl_proxy* proxy) override {
        if (source_ && source_->proxy == proxy) {
            replaceSource(nullptr);
        }
    }

  private:
    void setSelection(wl_proxy* source) {
        if (selection_ == Selection::primary) {
            dc_->setPrimarySelection(device_, source);
        } else {
            dc_->setSelection(device_, source);
        }
    }

    void wake() const {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        if (thread_.joinable()) {
            wake();
            thread_.join();
        }
        for (const int fd : wake_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void runTasks() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task();
        }
    }

    void loop() {
        // A reader that goes before it has everything must not end the program: on this
        // thread a write to its pipe fails with EPIPE instead of raising SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int displayFd = wl_display_get_fd(display_);
        while (true) {
            runTasks();
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
            }
            while (wl_display_prepare_read(display_) != 0) {
                wl_display_dispatch_pending(display_);
            }
            wl_display_flush(display_);
            std::vector<pollfd> fds{{displayFd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const auto& t : transfers_) {
                fds.push_back({t.fd.get(), POLLOUT, 0});
            }
            const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
            if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display_) < 0) {
                    log("clipboard: the Wayland connection broke");
                }
            } else {
                wl_display_cancel_read(display_);
            }
            if (wl_display_dispatch_pending(display_) < 0) {
                lostConnection();
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                char buffer[64];
                while (::read(wake_[0], buffer, sizeof(buffer)) > 0) {
                }
            }
            serveTransfers();
        }
    }

    // The thread ends; callers get their fallbacks from now on.
    void lostConnection() {
        log("clipboard: the Wayland connection broke");
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& task : tasks_) {
            task();
        }
        tasks_.clear();
    }

    int pollTimeoutMs() const {
        if (transfers_.empty()) {
            return -1;
        }
        auto earliest = transfers_.front().deadline;
        for (const auto& t : transfers_) {
            earliest = std::min(earliest, t.deadline);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, left) + 1);
    }

    // Writes what each reader takes now; a finished, failed or stalled transfer is closed.
    void serveTransfers() {
        const auto now = Clock::now();
        std::erase_if(transfers_, [&](Transfer& t) {
            while (t.offset < t.data->size()) {
                const ssize_t n =
                    ::write(t.fd.get(), t.data->data() + t.offset, t.data->size() - t.offset);
                if (n > 0) {
                    t.offset += static_cast<std::size_t>(n);
                    t.deadline = now + limits_.serveStep;
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    return now >= t.deadline;
                }
                if (n < 0 && errno == EPIPE) {
                    discardPipeSignal();
                }
                return true;
            }
            return true;
        });
    }

    // Takes the SIGPIPE the failed write left pending on this thread.
    static void discardPipeSignal() {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }

    void replaceSource(std::unique_ptr<Source> source) {
        if (source_) {
            finish(*source_);
        }
        source_ = std::move(source);
    }

    // Our contents are no longer the selection: their providers are told once.
    void finish(Source& source) {
        std::set<PasteboardDataProvider*> told;
        for (const auto& s : source.served) {
            if (s.provider && told.insert(s.provider.get()).second) {
                s.provider->pasteboardFinishedWithDataProvider();
            }
        }
        dc_->destroySource(source.proxy);
    }

    void selection(wl_proxy* proxy) {
        if (current_ != nullptr && current_ != proxy) {
            dc_->destroyOffer(current_);
            offers_.erase(current_);
        }
        current_ = proxy;
        ++changes_;
    }

    // The globals this pasteboard may bind: their names and versions (0: not offered).
    struct Global {
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto& core = *static_cast<Core*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && core.seat_ == nullptr) {
            core.seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, extDataControl().managerInterface->name) == 0) {
            core.extGlobal_ = {name, version};
        } else if (std::strcmp(interface, wlrDataControl().managerInterface->name) == 0) {
            core.wlrGlobal_ = {name, version};
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}

    static constexpr wl_registry_listener registryListener{global, globalRemove};

    wl_display* display_;
    const Limits limits_;
    const Selection selection_;
    const std::optional<Protocol> only_;
    Global extGlobal_;
    Global wlrGlobal_;
    const DataControl* dc_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* device_ = nullptr;
    // Offers announced and not yet destroyed; current_ is the selection's (null: empty).
    std::map<wl_proxy*, Offer> offers_;
    wl_proxy* current_ = nullptr;
    std::unique_ptr<Source> source_;
    std::vector<Transfer> transfers_;
    std::atomic<std::int64_t> changes_{0};
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

bool WaylandPasteboard::Core::start() {
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &registryListener, this);
    if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr) {
        wl_registry_destroy(registry);
        return false;
    }
    // ext data control where it is offered (and allowed), else wlr.
    Global global;
    if (extGlobal_.name != 0 && only_.value_or(Protocol::ext) == Protocol::ext) {
        dc_ = &extDataControl();
        global = extGlobal_;
    } else if (wlrGlobal_.name != 0 && only_.value_or(Protocol::wlr) == Protocol::wlr) {
        dc_ = &wlrDataControl();
        global = wlrGlobal_;
    }
    if (dc_ == nullptr ||
        (selection_ == Selection::primary && global.version < dc_->primarySince)) {
        wl_registry_destroy(registry);
        return false;
    }
    manager_ =
        static_cast<wl_proxy*>(wl_registry_bind(registry, global.name, dc_->managerInterface,
                                                std::min(global.version, dc_->newestVersion)));
    wl_registry_destroy(registry);
    device_ = dc_->getDataDevice(manager_, seat_);
    dc_->listenDevice(device_, this);
    if (wl_display_roundtrip(display_) < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    thread_ = std::thread([this] { loop(); });
    return true;
}

namespace {

// One listing of the selection; its data read from the owner on request.
class ReadItem final : public PasteboardReadItem {
  public:
    ReadItem(std::weak_ptr<WaylandPasteboard::Core> core, std::vector<std::string> types,
             std::int64_t change)
        : core_(std::move(core)), types_(std::move(types)), change_(change) {}

    const std::vector<std::string>& types() const override { return types_; }

    std::optional<std::string> dataForType(const std::string& type) override;

  private:
    std::weak_ptr<WaylandPasteboard::Core> core_;
    std::vector<std::string> types_;
    std::int64_t change_;
    std::size_t itemBytes_ = 0;
};

// Reads a pipe to its end within the limits; none when one is passed.
std::optional<std::string> readAll(int fd, const WaylandPasteboard::Limits& limits,
                                   std::size_t maxBytes) {
    std::string data;
    const auto deadline = Clock::now() + limits.readBudget;
    char buffer[65536];
    while (true) {
        const auto left = std::min<long long>(
            limits.readStep.count(),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return data;
        }
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ReadItem::dataForType(const std::string& type) {
    const auto core = core_.lock();
    if (!core || std::find(types_.begin(), types_.end(), type) == types_.end()) {
        return std::nullopt;
    }
    const auto& limits = core->limits();
    if (itemBytes_ >= limits.maxItemBytes) {
        return std::nullopt;
    }
    const Fd fd = core->receive(type, change_);
    if (fd.get() < 0) {
        return std::nullopt;
    }
    auto data =
        readAll(fd.get(), limits, std::min(limits.maxTypeBytes, limits.maxItemBytes - itemBytes_));
    if (!data) {
        log("clipboard: " + type + " was not read (too slow or too large)");
        return std::nullopt;
    }
    // The selection changed while we read: the data may be a newer owner's.
    if (core->changeCount() != change_) {
        return std::nullopt;
    }
    itemBytes_ += data->size();
    return data;
}

// The served types for Wayland readers: X11's, plus text/plain for the plain text.
std::vector<X11ClipboardTargets::Served> servedTypes(const std::vector<PasteboardItem>& items) {
    auto served = X11ClipboardTargets::served(items);
    const bool hasPlain = std::any_of(served.begin(), served.end(),
                                      [](const auto& s) { return s.type == plainTextMime; });
    const auto text = std::find_if(served.begin(), served.end(),
                                   [](const auto& s) { return s.type == PasteboardTypeString; });
    if (!hasPlain && text != served.end()) {
        X11ClipboardTargets::Served plain = *text;
        plain.type = plainTextMime;
        served.push_back(std::move(plain));
    }
    return served;
}

}  // namespace

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::open(const std::string& display) {
    return open(display, Limits{});
}

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::open(const std::string& display,
                                                           Limits limits, Selection selection,
                                                           std::optional<Protocol> only) {
    wl_display* connection = wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr) {
        log("clipboard: no Wayland compositor to connect to");
        return nullptr;
    }
    auto core = std::make_shared<Core>(connection, limits, selection, only);
    if (!core->start()) {
        log(selection == Selection::primary
                ? "primary selection: the compositor's data control has no primary selection"
                : "clipboard: the compositor offers no data control");
        return nullptr;
    }
    log(std::string(selection == Selection::primary ? "primary selection" : "clipboard") +
        ": speaking " + core->dataControl().name);
    return std::make_unique<WaylandPasteboard>(std::move(core));
}

WaylandPasteboard::~WaylandPasteboard() = default;

std::int64_t WaylandPasteboard::changeCount() {
    return core_->changeCount();
}

std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>>
WaylandPasteboard::pasteboardItems() {
    auto [types, change] = core_->listing();
    std::vector<std::shared_ptr<PasteboardReadItem>> items;
    if (types) {
        items.push_back(std::make_shared<ReadItem>(core_, std::move(*types), change));
    }
    return items;
}

bool WaylandPasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    return core_->write(servedTypes(items));
}

bool WaylandPasteboard::clearContents() {
    return core_->clear();
}

WaylandPasteboard::Protocol WaylandPasteboard::protocol() const {
    return core_->dataControl().protocol;
}
