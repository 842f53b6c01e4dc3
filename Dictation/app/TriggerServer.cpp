#include "Dictation/app/TriggerServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <QSocketNotifier>

#include "Dictation/app/TriggerSocket.h"
#include "Dictation/base/Log.h"

namespace {

// A peer that connects and says nothing holds the main thread at most this long.
constexpr int readTimeoutMs = 200;
constexpr std::size_t maxRequest = 64;

void reply(int fd, const std::string& text) {
    const std::string line = text + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// The request line, without its newline; empty when none came in time.
std::string readLine(int fd) {
    timeval timeout{0, static_cast<suseconds_t>(readTimeoutMs) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string line;
    char c = 0;
    while (line.size() < maxRequest && ::recv(fd, &c, 1, 0) == 1 && c != '\n') {
        line.push_back(c);
    }
    return line;
}

}  // namespace

TriggerServer::TriggerServer(std::filesystem::path socket, Handler handler)
    : socket_(std::move(socket)), handler_(std::move(handler)) {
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
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { serveOne(); });
    log("trigger: listening at " + socket_.string());
}

TriggerServer::~TriggerServer() {
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(socket_.c_str());
    }
}

void TriggerServer::serveOne() {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
        return;
    }
    uid_t uid = 0;
    if (!TriggerSocket::peerUid(peer, uid) || uid != ::getuid()) {
        log("trigger: refused a request from user " + std::to_string(uid));
        reply(peer, "refused: another user's request");
        ::close(peer);
        return;
    }
    const std::string word = readLine(peer);
    const auto request = Trigger::fromWord(word);
    if (!request) {
        log("trigger: refused an unknown request");
        reply(peer, "refused: unknown request");
    } else if (!handler_(*request)) {
        log("trigger: " + word + " refused, the key is off");
        reply(peer, "refused: that key is off (choose it in Settings)");
    } else {
        log("trigger: " + word);
        reply(peer, "ok");
    }
    ::close(peer);
}
