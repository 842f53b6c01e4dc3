#include "Dictation/platform/linux/wayland/SwayKeyboardTap.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "Dictation/base/Log.h"
#include "Dictation/platform/linux/BoundKeyEvent.h"
#include "Dictation/platform/linux/KeyCodes.h"
#include "Dictation/platform/linux/wayland/SwayIpc.h"
#include "DictationKit/Dispatch.h"

namespace {

// Distinguishes the bindings of the taps of one process.
std::atomic<unsigned> nextTapNumber{1};

// What the main thread's deliveries need; gone once the tap is.
struct Delivery {
    KeyboardTap::Callback callback;
    std::uint16_t key = 0;              // the bound key
    std::optional<std::uint16_t> down;  // the watched key while it is held
};

// A pipe whose write end wakes the reader thread.
class WakePipe {
  public:
    WakePipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~WakePipe() {
        for (const int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    int readEnd() const { return fds_[0]; }
    void wake() const {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1);
    }

  private:
    int fds_[2] = {-1, -1};
};

class SwayKeyboardTap final : public KeyboardTap {
  public:
    SwayKeyboardTap(MainQueue& main, const std::string& socketPath, Callback callback)
        : main_(main),
          commands_(socketPath),
          events_(socketPath),
          delivery_(std::make_shared<Delivery>(Delivery{std::move(callback), 0, std::nullopt})),
          tag_("talvex-hotkey " + std::to_string(::getpid()) + "." +
               std::to_string(nextTapNumber++)) {
        if (!commands_.connected() || !events_.connected()) {
            return;
        }
        const auto reply = events_.request(SwayIpc::Type::subscribe, R"(["binding"])");
        subscribed_ = reply && reply->value("success", false);
        if (subscribed_) {
            reader_ = std::thread([this] { read(); });
        }
    }

    ~SwayKeyboardTap() override {
        unbind();
        stopping_ = true;
        wake_.wake();
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    bool ready() const { return subscribed_; }

    void enable() override {}

    void swallow(std::optional<std::uint16_t> keyCode) override {
        if (!watchedSet_) {
            bind(keyCode);
        }
    }

    void watch(std::optional<std::uint16_t> keyCode) override {
        watchedSet_ = true;
        bind(keyCode);
    }

  private:
    void bind(std::optional<std::uint16_t> keyCode) {
        if (keyCode == bound_) {
            return;
        }
        unbind();
        if (!keyCode) {
            return;
        }
        const auto keycode = KeyCodes::xKeycode(*keyCode);
        if (!keycode) {
            log("hotkey: no key of this keyboard has key code " + std::to_string(*keyCode));
            return;
        }
        const std::string name = std::to_string(*keycode);
        if (!commands_.run("bindcode --no-repeat " + name + " nop " + tag_ + " down; " +
                           "bindcode --release " + name + " nop " + tag_ + " up")) {
            log("hotkey: sway refused the binding of keycode " + name);
            unbind(name);
            return;
        }
        bound_ = keyCode;
        boundName_ = name;
        delivery_->key = *keyCode;
    }

    void unbind() {
        if (bound_) {
            unbind(boundName_);
        }
        bound_.reset();
        boundName_.clear();
        delivery_->down.reset();
    }

    void unbind(const std::string& name) {
        commands_.run("unbindcode --no-repeat " + name);
        commands_.run("unbindcode --release " + name);
    }

    // The reader thread: binding events of this tap's own bindings, to the main queue.
    void read() {
        const std::string down = "nop " + tag_ + " down";
        const std::string up = "nop " + tag_ + " up";
        while (!stopping_) {
            pollfd fds[2] = {{events_.fd(), POLLIN, 0}, {wake_.readEnd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                continue;
            }
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0 && (fds[0].revents & POLLIN) == 0) {
                log("hotkey: sway's IPC connection closed");
                return;
            }
            const auto message = events_.next(std::chrono::milliseconds(0));
            if (!message) {
                // Readable yet nothing whole to read: sway closed the connection.
                log("hotkey: sway's IPC connection closed");
                return;
            }
            if (message->type != SwayIpc::Type::bindingEvent) {
                continue;
            }
            const std::string command = message->payload["binding"].value("command", "");
            if (command == down || command == up) {
                deliver(command == down);
            }
        }
    }

    void deliver(bool pressed) {
        main_.async([weak = std::weak_ptr<Delivery>(delivery_), pressed] {
            const auto delivery = weak.lock();
            if (!delivery) {
                return;
            }
            if (pressed && delivery->down) {
                // The release went by unseen (another key was still held): end that hold.
                deliverKey(*delivery, *delivery->down, false);
            }
            if (!pressed && !delivery->down) {
                return;
            }
            deliverKey(*delivery, delivery->key, pressed);
        });
    }

    static void deliverKey(Delivery& delivery, std::uint16_t key, bool pressed) {
        delivery.down = pressed ? std::optional<std::uint16_t>(key) : std::nullopt;
        const KeyboardTap::Callback callback = delivery.callback;
        callback(boundKeyEvent(key, pressed));
    }

    MainQueue& main_;
    SwayIpc commands_;
    SwayIpc events_;
    std::shared_ptr<Delivery> delivery_;
    const std::string tag_;
    bool subscribed_ = false;
    bool watchedSet_ = false;
    std::optional<std::uint16_t> bound_;
    std::string boundName_;
    WakePipe wake_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace

SwayKeyboardTaps::SwayKeyboardTaps(MainQueue& main, std::string socketPath)
    : main_(main),
      socketPath_(socketPath.empty() ? SwayIpc::socketFromEnvironment() : std::move(socketPath)) {}

std::unique_ptr<KeyboardTap> SwayKeyboardTaps::create(KeyboardTap::Callback callback) {
    auto tap = std::make_unique<SwayKeyboardTap>(main_, socketPath_, std::move(callback));
    if (!tap->ready()) {
        return nullptr;
    }
    return tap;
}
