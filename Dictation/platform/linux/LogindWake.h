#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Dictation/platform/SystemWake.h"

class MainQueue;
struct _GMainLoop;  // NOLINT(bugprone-reserved-identifier): GLib's own name for its loop

// The wake notification from logind: PrepareForSleep(false) from org.freedesktop.login1 on the
// system bus, received on a thread of its own (with its own GLib main context) and handed to the
// main queue. Without a system bus nothing ever arrives; that is logged once.
class LogindWake final : public SystemWake {
  public:
    // `busAddress` empty: the system bus.
    explicit LogindWake(MainQueue& main, std::string busAddress = {});
    ~LogindWake() override;
    LogindWake(const LogindWake&) = delete;
    LogindWake& operator=(const LogindWake&) = delete;

    void onWake(std::function<void()> handler) override;
    // Whether the subscription is in place (tests wait for it before they signal).
    bool listening() const { return listening_.load(); }

  private:
    struct Handler {
        std::function<void()> run;
    };
    void listen();

    MainQueue& main_;
    std::string busAddress_;
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
    std::atomic<bool> listening_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<_GMainLoop*> loop_{nullptr};
    std::thread thread_;
};
