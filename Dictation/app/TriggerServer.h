#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "DictationKit/Trigger.h"

class MainQueue;
class QSocketNotifier;

// The running instance's end of the trigger channel: a Unix socket (mode 0600) in a folder only
// its user can enter (mode 0700). Each connection carries one request word and gets "ok" or
// "refused: <why>" back. A peer of another user is refused, and the refusal logged.
//
// Nothing here waits on the main thread: every connection is read without blocking as its bytes
// arrive, and its request is done once the line is whole. A connection that has not sent its
// whole request within a second of being accepted is closed without an answer, and while eight
// connections wait for their requests, any further one is closed as soon as it is accepted.
class TriggerServer {
  public:
    // Does the request; false when it cannot be done (the key is off).
    using Handler = std::function<bool(const Trigger::Request&)>;

    // How long a connection may take to send its whole request.
    static constexpr std::int64_t requestTimeLimitMs = 1000;
    // How many connections may wait for their requests at once.
    static constexpr std::size_t maxWaiting = 8;

    // Listens at `socket`, replacing a stale socket left there (the caller holds the instance
    // lock). Logs why when it cannot listen, and then serves nothing. `main` times the
    // connections out; it must be the queue of this thread.
    TriggerServer(std::filesystem::path socket, MainQueue& main, Handler handler);
    ~TriggerServer();
    TriggerServer(const TriggerServer&) = delete;
    TriggerServer& operator=(const TriggerServer&) = delete;

    bool listening() const { return fd_ >= 0; }
    // The connections accepted whose requests are not whole yet.
    std::size_t waiting() const { return peers_.size(); }

  private:
    struct Peer;

    void acceptAll();
    void admit(int fd);
    void read(std::uint64_t id);
    void serve(std::uint64_t id, const std::string& word);
    void drop(std::uint64_t id);
    // Takes a connection out of the waiting ones; the caller's copy closes it when it goes.
    std::unique_ptr<Peer> take(std::uint64_t id);

    std::filesystem::path socket_;
    MainQueue& main_;
    Handler handler_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::uint64_t, std::unique_ptr<Peer>> peers_;
    std::uint64_t nextId_ = 0;
    // Whether closing connections over the limit was logged since a place last came free.
    bool overflowLogged_ = false;
};
