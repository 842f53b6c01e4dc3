#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "DictationKit/Trigger.h"

class QSocketNotifier;

// The running instance's end of the trigger channel: a Unix socket (mode 0600) in a folder only
// its user can enter (mode 0700). Each connection carries one request word and gets "ok" or
// "refused: <why>" back. A peer of another user is refused, and the refusal logged. Requests are
// handled on the main thread, where the socket is watched.
class TriggerServer {
  public:
    // Does the request; false when it cannot be done (the key is off).
    using Handler = std::function<bool(const Trigger::Request&)>;

    // Listens at `socket`, replacing a stale socket left there (the caller holds the instance
    // lock). Logs why when it cannot listen, and then serves nothing.
    TriggerServer(std::filesystem::path socket, Handler handler);
    ~TriggerServer();
    TriggerServer(const TriggerServer&) = delete;
    TriggerServer& operator=(const TriggerServer&) = delete;

    bool listening() const { return fd_ >= 0; }

  private:
    void serveOne();

    std::filesystem::path socket_;
    Handler handler_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
