#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A child process started without a shell and stopped by its own process id when it goes.
class Process {
  public:
    // `env` entries are added to (or replace those of) this process's environment.
    // `stdoutFile`/`stderrFile`: where its output goes ("" = /dev/null).
    explicit Process(std::vector<std::string> argv, std::map<std::string, std::string> env = {},
                     const std::string& stdoutFile = "", const std::string& stderrFile = "") {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos) {
                merged[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        for (const auto& [k, v] : env) {
            merged[k] = v;
        }
        std::vector<std::string> envStrings;
        for (const auto& [k, v] : merged) {
            envStrings.push_back(k + "=" + v);
        }
        std::vector<char*> envp;
        for (auto& s : envStrings) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                         stdoutFile.empty() ? "/dev/null" : stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                         stderrFile.empty() ? "/dev/null" : stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Whether it is still running.
    bool running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exitStatus_ = status;
            pid_ = -1;
            return false;
        }
        return true;
    }

    // Waits up to `timeoutMs` for it to end by itself; returns its exit code, or -1.
    int wait(int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
    }

    // SIGTERM, then SIGKILL after a grace period; always reaps.
    void stop(int graceMs = 2000) {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        if (wait(graceMs) == -1 && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    // Runs a command to its end and returns its exit code (-1 when it could not run).
    static int run(std::vector<std::string> argv, std::map<std::string, std::string> env = {},
                   const std::string& stdoutFile = "", int timeoutMs = 30000) {
        try {
            Process p(std::move(argv), std::move(env), stdoutFile);
            return p.wait(timeoutMs);
        } catch (const std::exception&) {
            return -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int exitStatus_ = 0;
};
