#include "Dictation/platform/linux/wayland/SwayIpc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t headerSize = sizeof(magic) + 2 * sizeof(std::uint32_t);
// The answer of sway to a request comes at once; this only guards against a hung compositor.
constexpr std::chrono::milliseconds replyTimeout{2000};

}  // namespace

std::string SwayIpc::socketFromEnvironment() {
    const char* path = std::getenv("SWAYSOCK");
    return path ? path : "";
}

SwayIpc::SwayIpc(const std::string& socketPath) {
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) {
        return;
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SwayIpc::~SwayIpc() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SwayIpc::send(Type type, const std::string& payload) {
    if (fd_ < 0) {
        return false;
    }
    std::string message(magic, sizeof(magic));
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto code = static_cast<std::uint32_t>(type);
    message.append(reinterpret_cast<const char*>(&length), sizeof(length));
    message.append(reinterpret_cast<const char*>(&code), sizeof(code));
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SwayIpc::readExactly(char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd_, data + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<SwayIpc::Message> SwayIpc::next(std::chrono::milliseconds timeout) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return std::nullopt;
    }
    char header[headerSize];
    if (!readExactly(header, sizeof(header)) || std::memcmp(header, magic, sizeof(magic)) != 0) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::uint32_t code = 0;
    std::memcpy(&length, header + sizeof(magic), sizeof(length));
    std::memcpy(&code, header + sizeof(magic) + sizeof(length), sizeof(code));
    std::string payload(length, '\0');
    if (!readExactly(payload.data(), payload.size())) {
        return std::nullopt;
    }
    Message message{static_cast<Type>(code), nlohmann::json::parse(payload, nullptr, false)};
    if (message.payload.is_discarded()) {
        return std::nullopt;
    }
    return message;
}

std::optional<nlohmann::json> SwayIpc::request(Type type, const std::string& payload) {
    if (!send(type, payload)) {
        return std::nullopt;
    }
    while (auto message = next(replyTimeout)) {
        if (message->type == type) {
            return std::move(message->payload);
        }
    }
    return std::nullopt;
}

bool SwayIpc::run(const std::string& commands) {
    const auto reply = request(Type::runCommand, commands);
    if (!reply || !reply->is_array() || reply->empty()) {
        return false;
    }
    for (const auto& result : *reply) {
        if (!result.value("success", false)) {
            return false;
        }
    }
    return true;
}
