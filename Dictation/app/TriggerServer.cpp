#include "Dictation/app/TriggerServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <QSocketNotifier>

#include "Dictation/app/TriggerSocket.h"
#include "Dictation/base/Log.h"
#include "DictationKit/Dispatch.h"

namespace {

void reply(int fd, const std::string& text) {
    // A fresh connection's buffer holds the short answer: the send never waits.
    const std::string line = text + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A descriptor closed when its owner goes.
struct OwnedFd {
    explicit OwnedFd(int descriptor) : fd(descriptor) {}
    ~OwnedFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd;
};

}  // namespace

// One accepted connection waiting for its request line. The watch ends before the socket
// closes, and the time limit is called off with it.
struct TriggerServer::Peer {
    explicit Peer(int fd) : socket(fd), notifier(fd, QSocketNotifier::Read) {}
    ~Peer() {
        if (deadline) {
            deadline->cancel();
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    OwnedFd socket;
    QSocketNotifier notifier;
    std::string received;
    std::shared_ptr<WorkItem> deadline;
};

TriggerServer::TriggerServer(std::filesystem::path socket, MainQueue& main, Handler handler)
    : socket_(std::move(socket)), main_(main), handler_(std::move(handler)) {
    if (!TriggerSocket::privateFolder(socket_.parent_path(), ::getuid())) {
        log("trigger: not listening, " + socket_.parent_path().string() +
            " is not a folder of this user closed to others");
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_.native().size() >= sizeof address.sun_path) {
        log("trigger: not listening, the socket path is too long");
        return;
    }
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        log(std::string("trigger: not listening: ") + std::generic_category().message(errno));
        return;
    }
    ::unlink(socket_.c_str());
    // The socket is created with no access for others, then given its final mode.
    const mode_t previous = ::umask(077);
    const bool bound =
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(socket_.c_str(), 0600) != 0 || ::listen(fd_, 8) != 0) {
        log(std::string("trigger: not listening: ") + std::generic_category().message(errno));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptAll(); });
    log("trigger: listening at " + socket_.string());
}

TriggerServer::~TriggerServer() {
    peers_.clear();
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(socket_.c_str());
    }
}

void TriggerServer::acceptAll() {
    for (;;) {
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer >= 0) {
            admit(peer);
        } else if (errno != EINTR) {
            return;
        }
    }
}

void TriggerServer::admit(int fd) {
    OwnedFd socket(fd);
    uid_t uid = 0;
    if (!TriggerSocket::peerUid(fd, uid) || uid != ::getuid()) {
        log("trigger: refused a request from user " + std::to_string(uid));
        reply(fd, "refused: another user's request");
        return;
    }
    if (peers_.size() >= maxWaiting) {
        if (!overflowLogged_) {
            log("trigger: closing new connections at once while " + std::to_string(maxWaiting) +
                " wait for their requests");
            overflowLogged_ = true;
        }
        return;
    }
    const std::uint64_t id = nextId_++;
    auto peer = std::make_unique<Peer>(socket.release());
    QObject::connect(&peer->notifier, &QSocketNotifier::activated, [this, id] { read(id); });
    peer->deadline = main_.after(requestTimeLimitMs, [this, id] { drop(id); });
    peers_.emplace(id, std::move(peer));
}

void TriggerServer::read(std::uint64_t id) {
    const auto found = peers_.find(id);
    if (found == peers_.end()) {
        return;
    }
    Peer& peer = *found->second;
    char chunk[Trigger::maxRequestBytes];
    for (;;) {
        const std::size_t room = Trigger::maxRequestBytes - peer.received.size();
        const ssize_t n = ::recv(peer.socket.fd, chunk, room, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the rest comes later
        }
        if (n < 0) {
            take(id);  // the connection broke: no one to answer
            return;
        }
        peer.received.append(chunk, static_cast<std::size_t>(n));
        if (const auto line = Trigger::requestLine(peer.received, n == 0)) {
            serve(id, *line);
            return;
        }
    }
}

void TriggerServer::serve(std::uint64_t id, const std::string& word) {
    const std::unique_ptr<Peer> peer = take(id);
    const int fd = peer->socket.fd;
    const auto request = Trigger::fromWord(word);
    if (!request) {
        log("trigger: refused an unknown request");
        reply(fd, "refused: unknown request");
    } else if (!handler_(*request)) {
        log("trigger: " + word + " refused, the key is off");
        reply(fd, "refused: that key is off (choose it in Settings)");
    } else {
        log("trigger: " + word);
        reply(fd, "ok");
    }
}

void TriggerServer::drop(std::uint64_t id) {
    if (take(id)) {
        log("trigger: closed a connection that sent no whole request within " +
            std::to_string(requestTimeLimitMs) + " ms");
    }
}

std::unique_ptr<TriggerServer::Peer> TriggerServer::take(std::uint64_t id) {
    auto node = peers_.extract(id);
    if (node.empty()) {
        return nullptr;
    }
    overflowLogged_ = false;
    return std::move(node.mapped());
}
