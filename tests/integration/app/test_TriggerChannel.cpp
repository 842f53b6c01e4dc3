// The trigger channel between two processes: the real talvex command as the client and the
// running instance's server in this process, feeding a hotkey whose callbacks are recorded. The
// runtime folder is a private temporary one.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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
            socketPath(), [this](const Trigger::Request& r) { return hotkey.trigger(r.action); });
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

}  // namespace
