// `talvex --forget`, the real command in temporary XDG folders with a private Secret Service:
// it removes the preferences, the data and models, the log, the state, its own autostart entry
// and the API keys, says what it removed without showing a key, leaves what is not Talvex's, and
// refuses while Talvex runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/SecretService.h"
#include "tests/support/TempDir.h"

namespace {

const std::string service = "app.talvex.Talvex";
// Keys that must never be printed.
const std::map<std::string, std::string> keys{{"anthropic", "sk-ant-forget-test-0123456789"},
                                              {"openai", "sk-openai-forget-test-9876543210"}};

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string keyLine(const std::string& account) {
    return "removed the " + account + " API key (Secret Service item: service " + service +
           ", account " + account + ")";
}

class Forget : public ::testing::Test {
  protected:
    Forget() : env(secrets.env()) { env["XDG_STATE_HOME"] = state.path().string(); }

    std::filesystem::path config() const { return env.at("XDG_CONFIG_HOME"); }
    std::filesystem::path data() const { return env.at("XDG_DATA_HOME"); }
    std::filesystem::path runtime() const { return env.at("XDG_RUNTIME_DIR"); }
    std::filesystem::path autostart() const { return config() / "autostart" / "talvex.desktop"; }

    Outcome forget() {
        const auto out = files.path() / "out.txt";
        const auto err = files.path() / "err.txt";
        Process talvex({TALVEX_APP_BINARY, "--forget"}, env, out.string(), err.string());
        const int code = talvex.wait(30000);
        return {code, readFile(out), readFile(err)};
    }

    // Everything a user's Talvex leaves, and the keys.
    void leaveEverything() {
        writeFile(config() / "talvex" / "preferences.json", "{}\n");
        writeFile(data() / "Dictation" / "models" / "ggml-base.en.bin", "model");
        writeFile(data() / "Dictation" / "models" / "ggml-base.en.bin.partial", "part");
        writeFile(data() / "Dictation" / "other.txt", "anything else");
        writeFile(state.path() / "Dictation" / "dictation.log", "a log line\n");
        writeFile(state.path() / "talvex" / "remote-desktop-grant", "token");
        writeFile(autostart(),
                  "[Desktop Entry]\nType=Application\nName=Talvex\n"
                  "Exec=\"/usr/bin/talvex\"\nX-GNOME-Autostart-enabled=true\n");
        for (const auto& [account, key] : keys) {
            ASSERT_TRUE(secrets.store(service, account, key));
        }
    }

    void expectNoKeyShown(const Outcome& outcome) {
        for (const auto& [account, key] : keys) {
            EXPECT_EQ(outcome.out.find(key), std::string::npos) << account;
            EXPECT_EQ(outcome.err.find(key), std::string::npos) << account;
        }
    }

    SecretService secrets;
    TempDir state;
    TempDir files;
    std::map<std::string, std::string> env;
};

TEST_F(Forget, RemovesEverythingTalvexKeepsSaysWhatAndLeavesTheRest) {
    leaveEverything();
    // Not Talvex's: another program's files, autostart entry and key.
    writeFile(config() / "other" / "settings.ini", "x");
    writeFile(config() / "autostart" / "other.desktop", "[Desktop Entry]\nExec=talvex\n");
    writeFile(data() / "other" / "file", "x");
    ASSERT_TRUE(secrets.store("other.app", "openai", "sk-other-app-key"));

    const Outcome outcome = forget();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> expected =
        lines(keyLine("anthropic") + "\n" + keyLine("openai") + "\n" + "removed " +
              (config() / "talvex").string() + "\nremoved " + (data() / "Dictation").string() +
              "\nremoved " + (state.path() / "Dictation").string() + "\nremoved " +
              (state.path() / "talvex").string() + "\nremoved " + autostart().string() + "\n");
    EXPECT_EQ(lines(outcome.out), expected) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    expectNoKeyShown(outcome);

    for (const auto& gone : {config() / "talvex", data() / "Dictation", state.path() / "Dictation",
                             state.path() / "talvex", autostart()}) {
        EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    }
    for (const auto& [account, key] : keys) {
        EXPECT_EQ(secrets.count(service, account), 0) << account;
    }
    EXPECT_TRUE(std::filesystem::exists(config() / "other" / "settings.ini"));
    EXPECT_TRUE(std::filesystem::exists(config() / "autostart" / "other.desktop"));
    EXPECT_TRUE(std::filesystem::exists(data() / "other" / "file"));
    EXPECT_EQ(secrets.lookup("other.app", "openai"), "sk-other-app-key");

    // Nothing left: nothing said, and done.
    const Outcome again = forget();
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "");
    EXPECT_FALSE(std::filesystem::exists(state.path() / "Dictation"));
}

TEST_F(Forget, TheAutostartEntryGoesOnlyWhenItStartsTalvex) {
    const struct {
        std::string text;
        bool removed;
    } cases[] = {
        {"[Desktop Entry]\nExec=\"/home/me/src/build/release/Dictation/app/talvex\"\n", true},
        {"[Desktop Entry]\nExec=talvex --allow-root\n", true},
        {"[Desktop Entry]\nExec=/usr/bin/talvex-something\n", false},
        {"[Desktop Entry]\nName=Talvex\nExec=/usr/local/bin/other\n", false},
        {"[Desktop Entry]\nName=Talvex\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(autostart(), c.text);
        const Outcome outcome = forget();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(std::filesystem::exists(autostart()), !c.removed);
        EXPECT_EQ(outcome.out, c.removed ? "removed " + autostart().string() + "\n" : "");
        std::filesystem::remove(autostart());
    }
}

TEST_F(Forget, RefusesWhileTalvexRunsAndRemovesNothing) {
    leaveEverything();
    // Talvex runs: its trigger socket takes connections, or its instance lock is held.
    for (const bool bySocket : {true, false}) {
        SCOPED_TRACE(bySocket ? "trigger socket" : "instance lock");
        int fd = -1;
        if (bySocket) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = (runtime() / (service + ".trigger")).string();
            ASSERT_LT(path.size(), sizeof address.sun_path);
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(fd, 4), 0);
        } else {
            const std::string path = (runtime() / (service + ".lock")).string();
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }

        const Outcome outcome = forget();
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "talvex: Talvex is running; quit it (Quit Talvex in its menu), then run "
                  "talvex --forget again\n");
        EXPECT_TRUE(std::filesystem::exists(config() / "talvex" / "preferences.json"));
        EXPECT_TRUE(std::filesystem::exists(data() / "Dictation" / "models"));
        EXPECT_TRUE(std::filesystem::exists(autostart()));
        EXPECT_EQ(secrets.count(service, "openai"), 1);
        ::close(fd);
        std::filesystem::remove(runtime() / (service + ".trigger"));
    }
    // Once it has quit (the lock file stays behind, unlocked), everything goes.
    const Outcome outcome = forget();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(lines(outcome.out).size(), 7u) << outcome.out;
    expectNoKeyShown(outcome);
}

}  // namespace
