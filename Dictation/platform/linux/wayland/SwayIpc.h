#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One connection to sway's IPC socket (the i3 IPC framing: "i3-ipc", payload length, message
// type, JSON payload). Blocking and not thread-safe: each user keeps its own connection.
class SwayIpc {
  public:
    enum class Type : std::uint32_t {
        runCommand = 0,
        subscribe = 2,
        getTree = 4,
        bindingEvent = 0x80000005u,
    };

    struct Message {
        Type type = Type::runCommand;
        nlohmann::json payload;
    };

    // The socket of the session: $SWAYSOCK.
    static std::string socketFromEnvironment();

    // Connects to `socketPath`; check connected().
    explicit SwayIpc(const std::string& socketPath);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Sends a request and waits for its reply (events that come first are skipped); none when
    // the connection failed.
    std::optional<nlohmann::json> request(Type type, const std::string& payload);
    // Runs sway commands; true when every one succeeded.
    bool run(const std::string& commands);
    // The next message, waiting at most `timeout`; none on timeout or a closed connection.
    std::optional<Message> next(std::chrono::milliseconds timeout);

  private:
    bool send(Type type, const std::string& payload);
    bool readExactly(char* data, std::size_t size);

    int fd_ = -1;
};
