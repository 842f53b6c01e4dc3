// The trigger channel between two processes: the real talvex command as the client and the
// running instance's server in this process, feeding a hotkey whose callbacks are recorded. The
// runtime folder is a private temporary one. Clients written by hand send silence, pieces and
// floods; the time limit on a connection runs on the virtual clock.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "Dictation/app/TriggerServer.h"
#include "Dictation/app/TriggerSocket.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/FakeKeyboardTap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

const std::string appId = "app.talvex.Talvex";
constexpr uid_t nobody = 65534;

// A client of the socket driven by hand: it sends what the test says when the test says it, and
// reads the answer without waiting.
class RawClient {
  public:
    explicit RawClient(const std::filesystem::path& socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void send(std::string_view bytes) {
        (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // No more bytes will come.
    void finish() { ::shutdown(fd_, SHUT_WR); }
    // Whether the server has taken in every byte sent so far (or closed the connection).
    bool allRead() const {
        int unread = -1;
        return ::ioctl(fd_, SIOCOUTQ, &unread) == 0 && unread == 0;
    }
    // Whether the server has closed the connection; what it answered is in answer().
    bool closed() {
        char buffer[256];
        while (!closed_) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                answer_.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                closed_ = true;
            } else if (errno != EINTR) {
                break;
            }
        }
        return closed_;
    }
    const std::string& answer() const { return answer_; }

  private:
    int fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool connected_ = false;
    bool closed_ = false;
    std::string answer_;
};

struct Outcome {
    int exitCode = -1;
    std::string error;
};

class TriggerChannel : public ::testing::Test {
  protected:
    TriggerChannel() {
        qtTestApp();
        ::chmod(runtime.path().c_str(), 0700);
        hotkey.onDown = [this] { calls.push_back("down"); };
        hotkey.onUp = [this] { calls.push_back("up"); };
        hotkey.onCancel = [this] { calls.push_back("cancel"); };
    }

    std::filesystem::path socketPath() const { return runtime.path() / (appId + ".trigger"); }

    // The server of the running instance, taking requests into the hotkey.
    std::unique_ptr<TriggerServer> serve() {
        return std::make_unique<TriggerServer>(
            socketPath(), main,
            [this](const Trigger::Request& r) { return hotkey.trigger(r.action); });
    }

    // Runs `talvex <option>` against the temporary runtime folder while the event loop serves.
    Outcome run(const std::string& option) {
        QProcess talvex;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        talvex.setProcessEnvironment(env);
        talvex.start(TALVEX_APP_BINARY, {QString::fromStdString(option)});
        EXPECT_TRUE(talvex.waitForStarted());
        EXPECT_TRUE(
            processEventsUntil([&] { return talvex.state() == QProcess::NotRunning; }, 20000));
        return {talvex.exitStatus() == QProcess::NormalExit ? talvex.exitCode() : -1,
                talvex.readAllStandardError().toStdString()};
    }

    TempDir runtime;
    ManualMainQueue main;
    FakeKeyboardTaps taps;
    Hotkey hotkey{61, taps, main};
    std::vector<std::string> calls;
};

TEST_F(TriggerChannel, PressReleaseAndTogglesReachTheKeyInOrder) {
    const auto server = serve();
    ASSERT_TRUE(server->listening());
    struct stat st {};
    ASSERT_EQ(::stat(socketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Step {
        std::string option;
        std::vector<std::string> calls;
    };
    const std::vector<Step> steps{
        {"--press", {"down"}},
        {"--release", {"down", "up"}},
        {"--toggle", {"down", "up", "down"}},
        {"--toggle", {"down", "up", "down", "up"}},
        {"--release", {"down", "up", "down", "up"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.option);
        const Outcome outcome = run(step.option);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(calls, step.calls);
    }
}

TEST_F(TriggerChannel, NothingListeningOrAKeyThatIsOffFailsWithAMessage) {
    const Outcome none = run("--toggle");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.error.find("Talvex is not running"), std::string::npos) << none.error;

    hotkey.setKeyCode(-1);
    const auto server = serve();
    const Outcome off = run("--write-press");
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_NE(off.error.find("refused: that key is off"), std::string::npos) << off.error;
    EXPECT_TRUE(calls.empty());
}

TEST_F(TriggerChannel, AFolderOthersCanEnterIsNotListenedIn) {
    ::chmod(runtime.path().c_str(), 0755);
    LogCapture log;
    const auto server = serve();
    EXPECT_FALSE(server->listening());
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_TRUE(log.contains("trigger: not listening"));
    EXPECT_FALSE(TriggerSocket::privateFolder(runtime.path(), ::getuid()));
    ::chmod(runtime.path().c_str(), 0700);
    EXPECT_TRUE(TriggerSocket::privateFolder(runtime.path(), ::getuid()));
    EXPECT_FALSE(TriggerSocket::privateFolder(runtime.path(), ::getuid() + 1));
}

// A child process that becomes another user, sends "press" and writes the answer to `out`.
// Only system calls after the fork: the parent runs threads.
[[noreturn]] void pressAsNobody(const char* path, int out) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        ::_exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(3);
    }
    (void)::write(fd, "press\n", 6);
    char answer[128];
    const ssize_t n = ::read(fd, answer, sizeof answer);
    if (n > 0) {
        (void)::write(out, answer, static_cast<std::size_t>(n));
    }
    ::_exit(0);
}

TEST_F(TriggerChannel, AnotherUsersRequestIsRefusedAndLogged) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running a client as another user needs root";
    }
    const auto server = serve();
    ASSERT_TRUE(server->listening());
    // Opened up for this test only, so that the other user reaches the socket at all.
    ::chmod(runtime.path().c_str(), 0755);
    ::chmod(socketPath().c_str(), 0666);
    LogCapture log;
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const std::string path = socketPath().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pressAsNobody(path.c_str(), answer[1]);
    }
    ::close(answer[1]);
    int status = -1;
    bool ended = false;
    ASSERT_TRUE(processEventsUntil(
        [&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); }, 20000));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char buffer[128] = {};
    const ssize_t n = ::read(answer[0], buffer, sizeof buffer - 1);
    ::close(answer[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
              "refused: another user's request\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.contains("trigger: refused a request from user 65534"));
}

// How many lines of the log are `line`.
long count(const LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::count(lines.begin(), lines.end(), line);
}

// Connects a client and waits until the server has taken it in.
std::unique_ptr<RawClient> connectWaiting(const std::filesystem::path& socket,
                                          const TriggerServer& server) {
    const std::size_t before = server.waiting();
    auto client = std::make_unique<RawClient>(socket);
    EXPECT_TRUE(client->connected());
    EXPECT_TRUE(processEventsUntil([&] { return server.waiting() == before + 1; }));
    return client;
}

TEST_F(TriggerChannel, AnotherRequestIsServedWhileASilentConnectionWaitsItsSecond) {
    const auto server = serve();
    ASSERT_TRUE(server->listening());
    LogCapture log;
    const auto silent = connectWaiting(socketPath(), *server);
    const auto stalled = connectWaiting(socketPath(), *server);
    stalled->send("tog");
    ASSERT_TRUE(processEventsUntil([&] { return stalled->allRead(); }));

    const Outcome toggle = run("--toggle");
    EXPECT_EQ(toggle.exitCode, 0);
    EXPECT_EQ(toggle.error, "");
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
    // Served while both others still wait.
    EXPECT_FALSE(silent->closed());
    EXPECT_FALSE(stalled->closed());
    EXPECT_EQ(server->waiting(), 2u);

    main.advance(TriggerServer::requestTimeLimitMs - 1);
    EXPECT_FALSE(silent->closed());
    EXPECT_FALSE(stalled->closed());
    main.advance(1);
    EXPECT_TRUE(silent->closed());
    EXPECT_TRUE(stalled->closed());
    EXPECT_EQ(silent->answer(), "");
    EXPECT_EQ(stalled->answer(), "");
    EXPECT_EQ(server->waiting(), 0u);
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
    EXPECT_EQ(count(log, "trigger: closed a connection that sent no whole request within 1000 ms"),
              2);
}

TEST_F(TriggerChannel, ARequestIsTakenWholeHoweverItArrives) {
    const auto server = serve();
    ASSERT_TRUE(server->listening());
    const std::string x40(40, 'x');
    struct Case {
        std::string name;
        std::vector<std::string> pieces;
        bool finish;  // the client ends its side after the pieces
        std::string answer;
        std::vector<std::string> callsSoFar;
    };
    const std::vector<std::string> one{"down"}, two{"down", "up"}, three{"down", "up", "down"};
    const std::vector<Case> cases{
        {"in three pieces", {"tog", "gl", "e\n"}, false, "ok\n", one},
        {"ended without a newline", {"tog", "gle"}, true, "ok\n", two},
        {"only the first line", {"press\nrelease\n"}, false, "ok\n", three},
        {"longer than a request", {x40, x40}, false, "refused: unknown request\n", three},
        {"longer, in one piece", {x40 + x40 + "\n"}, false, "refused: unknown request\n", three},
        {"an empty line", {"\n"}, false, "refused: unknown request\n", three},
        {"nothing, then the end", {}, true, "refused: unknown request\n", three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = connectWaiting(socketPath(), *server);
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // Each piece is taken in before the next is sent, all within the time limit.
            client->send(c.pieces[i]);
            ASSERT_TRUE(processEventsUntil([&] { return client->allRead(); }));
            if (i + 1 < c.pieces.size()) {
                EXPECT_FALSE(client->closed());
                main.advance(TriggerServer::requestTimeLimitMs / 4);
            }
        }
        if (c.finish) {
            client->finish();
        }
        ASSERT_TRUE(processEventsUntil([&] { return client->closed(); }));
        EXPECT_EQ(client->answer(), c.answer);
        EXPECT_EQ(calls, c.callsSoFar);
        EXPECT_EQ(server->waiting(), 0u);
    }
}

TEST_F(TriggerChannel, AFloodOfConnectionsIsClosedAtOnceBeyondTheWaitingOnes) {
    const auto server = serve();
    ASSERT_TRUE(server->listening());
    LogCapture log;
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (std::size_t i = 0; i < TriggerServer::maxWaiting; ++i) {
        waiting.push_back(connectWaiting(socketPath(), *server));
    }
    // A burst, all queued before the server looks (fewer than the listening queue holds).
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 6; ++i) {
        flood.push_back(std::make_unique<RawClient>(socketPath()));
        ASSERT_TRUE(flood.back()->connected());
    }
    flood.front()->send("toggle\n");
    ASSERT_TRUE(processEventsUntil([&] {
        return std::all_of(flood.begin(), flood.end(), [](const auto& c) { return c->closed(); });
    }));
    for (const auto& client : flood) {
        EXPECT_EQ(client->answer(), "");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(server->waiting(), TriggerServer::maxWaiting);
    EXPECT_EQ(
        count(log, "trigger: closing new connections at once while 8 wait for their requests"), 1);
    for (const auto& client : waiting) {
        EXPECT_FALSE(client->closed());
    }

    main.advance(TriggerServer::requestTimeLimitMs);
    for (const auto& client : waiting) {
        EXPECT_TRUE(client->closed());
    }
    EXPECT_EQ(server->waiting(), 0u);
    const Outcome toggle = run("--toggle");
    EXPECT_EQ(toggle.exitCode, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"down"});
}

}  // namespace
