#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

// A private PulseAudio server with a virtual microphone, reachable through PULSE_SERVER only.
// Two microphones: a source remapped from the monitor of a 48 kHz stereo null sink ("vspeech",
// real-time input: play a file into the sink) and a pipe source ("vmic", byte-exact input: write
// s16le samples to its FIFO). The monitor itself ("vsink.monitor") is what a machine without a
// microphone offers. While it lives, this process's PULSE_SERVER points at it. The server is
// stopped by process id.
class PulseAudio {
  public:
    struct Config {
        // Without sources the server has no microphone at all.
        bool sources = true;
        int pipeRate = 16000;
        int pipeChannels = 1;
    };

    PulseAudio() : PulseAudio(Config{}) {}
    explicit PulseAudio(Config config) : config_(config) {
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(dir_.path() / "home");
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
        if (const char* old = std::getenv("PULSE_SERVER")) {
            previousServer_ = old;
        }
        ::setenv("PULSE_SERVER", server().c_str(), 1);
        start();
    }
    ~PulseAudio() {
        closePipe();
        server_.reset();
        if (previousServer_) {
            ::setenv("PULSE_SERVER", previousServer_->c_str(), 1);
        } else {
            ::unsetenv("PULSE_SERVER");
        }
    }
    PulseAudio(const PulseAudio&) = delete;
    PulseAudio& operator=(const PulseAudio&) = delete;

    // "unix:/…/native"
    std::string server() const { return "unix:" + (dir_.path() / "native").string(); }
    // Environment for peers (paplay, pactl) talking to this server.
    std::map<std::string, std::string> env() const {
        return {{"PULSE_SERVER", server()},
                {"HOME", (dir_.path() / "home").string()},
                {"XDG_RUNTIME_DIR", runtime().string()},
                {"PULSE_COOKIE", (dir_.path() / "cookie").string()}};
    }
    pid_t pid() const { return server_ ? server_->pid() : -1; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Stops the server (by process id); restart() brings it back on the same socket.
    void stop() {
        closePipe();
        server_.reset();
    }
    void restart() {
        stop();
        start();
    }

    // Which source is the default one (the recorder records the default source): what is played
    // into the sink, or the pipe.
    void usePlayback() { pactl({"set-default-source", "vspeech"}); }
    // Only the speakers' monitor, as on a machine without a microphone.
    void useSpeakersOnly() { pactl({"set-default-source", "vsink.monitor"}); }
    void usePipe() { pactl({"set-default-source", "vmic"}); }

    // Plays a sound file into the null sink in real time; returns the player (wait() on it).
    std::unique_ptr<Process> play(const std::string& file) const {
        return std::make_unique<Process>(
            std::vector<std::string>{"paplay", "--latency-msec=20", "--device=vsink", file}, env());
    }

    // Writes raw samples (s16le in the pipe's format) into the pipe source.
    void writePipe(const std::vector<std::int16_t>& samples) {
        if (pipeFd_ < 0) {
            pipeFd_ = ::open((dir_.path() / "mic.fifo").c_str(), O_WRONLY | O_CLOEXEC);
            if (pipeFd_ < 0) {
                throw std::runtime_error("cannot open the pipe source");
            }
        }
        const char* data = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = ::write(pipeFd_, data, left);
            if (n <= 0) {
                throw std::runtime_error("cannot write to the pipe source");
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    int pactl(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Process::run(argv, env());
    }

  private:
    std::filesystem::path runtime() const { return dir_.path() / "run"; }

    void start() {
        const auto socket = dir_.path() / "native";
        std::filesystem::remove(socket);
        std::filesystem::remove(dir_.path() / "mic.fifo");  // the module creates its FIFO
        const auto script = dir_.path() / "pa.pa";
        {
            std::ofstream out(script);
            out << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                << socket.string() << "\n";
            if (config_.sources) {
                out << "load-module module-null-sink sink_name=vsink rate=48000 channels=2\n"
                    << "load-module module-remap-source source_name=vspeech master=vsink.monitor\n"
                    << "load-module module-pipe-source source_name=vmic file="
                    << (dir_.path() / "mic.fifo").string()
                    << " format=s16le rate=" << config_.pipeRate
                    << " channels=" << config_.pipeChannels << "\n"
                    << "set-default-sink vsink\nset-default-source vmic\n";
            }
        }
        server_ = std::make_unique<Process>(
            std::vector<std::string>{"pulseaudio", "-n", "-F", script.string(), "--daemonize=no",
                                     "--system=false", "--exit-idle-time=-1", "--disallow-exit",
                                     "--use-pid-file=no", "--realtime=no", "--high-priority=no",
                                     "--log-target=file:" + (dir_.path() / "pa.log").string()},
            env());
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(socket) && pactl({"info"}) == 0) {
                return;
            }
            if (!server_->running()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server_.reset();
        throw std::runtime_error("pulseaudio did not start");
    }

    void closePipe() {
        if (pipeFd_ >= 0) {
            ::close(pipeFd_);
            pipeFd_ = -1;
        }
    }

    Config config_;
    TempDir dir_;
    std::optional<std::string> previousServer_;
    std::unique_ptr<Process> server_;
    int pipeFd_ = -1;
};
