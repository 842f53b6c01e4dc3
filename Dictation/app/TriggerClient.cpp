#include "Dictation/app/TriggerClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace TriggerClient {
namespace {

constexpr int answerTimeoutSeconds = 3;

// Closes the socket however the exchange ends.
struct Socket {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Connects `s` to the socket at `path`; whether it did.
bool connectTo(const Socket& s, const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (s.fd < 0 || path.native().size() >= sizeof address.sun_path) {
        return false;
    }
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

bool answers(const std::filesystem::path& socket) {
    const Socket s;
    return connectTo(s, socket);
}

Result send(const std::filesystem::path& socket, const Trigger::Request& request) {
    const std::string notRunning =
        "talvex: Talvex is not running (nothing answers at " + socket.string() + ")\n";
    const Socket s;
    if (!connectTo(s, socket)) {
        return {false, notRunning};
    }
    timeval timeout{answerTimeoutSeconds, 0};
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string line = Trigger::word(request) + "\n";
    (void)::send(s.fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string answer;
    char c = 0;
    while (answer.size() < 256 && ::recv(s.fd, &c, 1, 0) == 1 && c != '\n') {
        answer.push_back(c);
    }
    if (answer == "ok") {
        return {true, ""};
    }
    if (answer.empty()) {
        return {false, "talvex: the running Talvex did not answer\n"};
    }
    return {false, "talvex: the running Talvex " + answer + "\n"};
}

}  // namespace TriggerClient
